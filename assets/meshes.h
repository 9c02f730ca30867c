#pragma once
// Procedural meshes, centred on the origin (a capsule or cylinder stands along Y).
#include "platform/render.h"

namespace tarn::assets {

MeshRef box(Vec3 size = Vec3::one());
/// A box whose four sides each show the whole texture upright, read left to right from outside
/// (a sign); its top and bottom take the texture's top-left corner.
MeshRef signBoard(Vec3 size);
MeshRef sphere(float radius = 0.5f, int segments = 24, int rings = 16);
MeshRef cylinder(float radius = 0.5f, float height = 2, int segments = 24);
MeshRef capsule(float radius = 0.5f, float height = 2, int segments = 24, int rings = 8);
MeshRef cone(float radius = 0.5f, float height = 1, int segments = 24);
/// A flat square in the XZ plane facing up.
MeshRef plane(float size = 10, int cells = 1);

}  // namespace tarn::assets
