#include "assets/catalogue.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/meshes.h"
#include "assets/textures.h"
#include "platform/prefs.h"
#include "platform/services.h"

namespace tarn::assets::catalogue {

namespace {

constexpr std::array<std::string_view, 6> kSkins = {"Ginger", "Lemon", "Mint", "Frost", "Bluebell", "Violet"};

struct ShovelLook {
  std::string_view name;
  Color handle;
  Color blade;
  Vec3 bladeSize;  // width, height, thickness
  float handleLength;
  bool pointed;    // a pointed tip under the blade
};

constexpr std::array<ShovelLook, 6> kShovels = {{
    {"Wooden Shovel", {0.55f, 0.36f, 0.2f, 1}, {0.62f, 0.45f, 0.28f, 1}, {0.42f, 0.5f, 0.06f}, 1.1f, false},
    {"Iron Shovel", {0.4f, 0.27f, 0.16f, 1}, {0.62f, 0.64f, 0.68f, 1}, {0.44f, 0.52f, 0.05f}, 1.15f, true},
    {"Copper Spade", {0.2f, 0.2f, 0.22f, 1}, {0.85f, 0.5f, 0.28f, 1}, {0.36f, 0.62f, 0.05f}, 1.05f, false},
    {"Golden Shovel", {0.3f, 0.12f, 0.1f, 1}, {1.0f, 0.8f, 0.2f, 1}, {0.48f, 0.55f, 0.05f}, 1.2f, true},
    {"Crystal Shovel", {0.85f, 0.9f, 0.95f, 1}, {0.45f, 0.85f, 1.0f, 1}, {0.46f, 0.58f, 0.07f}, 1.2f, true},
    {"Lava Shovel", {0.12f, 0.1f, 0.1f, 1}, {1.0f, 0.32f, 0.08f, 1}, {0.52f, 0.6f, 0.07f}, 1.25f, true},
}};

/// What the catalogue keeps per running game: the shared cat material and the skin textures.
/// It lives with the engine's services, so every engine (each test's too) has its own.
struct CatalogueAssets {
  MaterialRef cat;
  std::vector<TextureRef> skins;
};

/// The running engine's catalogue assets, made on first use; nullptr without an engine.
CatalogueAssets* shared() {
  if (auto* a = Services::get<CatalogueAssets>()) return a;
  auto made = std::make_shared<CatalogueAssets>();
  Services::provide<CatalogueAssets>(made);
  // Looked up again instead of returning made.get(): if the services did not keep the object, it
  // dies with `made` here, and a raw pointer to it would dangle.
  return Services::get<CatalogueAssets>();
}

// Position and angles (in degrees) are relative to `parent`. The returned object can be a parent
// in turn, as the cat's head is for its ears.
GameObject& part(GameObject& parent, const char* name, MeshRef mesh, MaterialRef material, Vec3 position,
                 Vec3 euler = {}) {
  GameObject& o = Objects::Create(name, &parent);
  o.transform().localPosition = position;
  o.transform().setLocalEulerAngles(euler);
  auto* r = o.AddComponent<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->material = std::move(material);
  return o;
}

MaterialRef coloured(std::string name, Color c) {
  auto m = std::make_shared<Material>(std::move(name));
  m->color = c;
  return m;
}

}  // namespace

int skinCount() { return int(kSkins.size()); }

std::string_view skinName(int i) { return i >= 0 && i < skinCount() ? kSkins[size_t(i)] : std::string_view{}; }

TextureRef skinTexture(int i) {
  if (i < 0 || i >= skinCount()) return nullptr;
  CatalogueAssets* a = shared();
  if (!a) return catSkin(i);
  // All skins are made together in index order, so after this the index checked above is valid in
  // the vector too.
  if (a->skins.empty())
    for (int k = 0; k < skinCount(); ++k) a->skins.push_back(catSkin(k));
  return a->skins[size_t(i)];
}

int shovelCount() { return int(kShovels.size()); }

std::string_view shovelName(int i) { return i >= 0 && i < shovelCount() ? kShovels[size_t(i)].name : std::string_view{}; }

GameObject* buildShovel(int i, GameObject* parent) {
  if (i < 0 || i >= shovelCount()) return nullptr;
  const ShovelLook& s = kShovels[size_t(i)];
  GameObject& root = Objects::Create(std::string(s.name), parent);
  std::string base(s.name);
  MaterialRef handle = coloured(base + " Handle", s.handle);
  MaterialRef blade = coloured(base + " Blade", s.blade);
  float bladeTop = s.bladeSize.y;
  part(root, "Blade", box(s.bladeSize), blade, {0, bladeTop * 0.5f, 0});
  if (s.pointed) {
    // The point: a square of the blade's thickness turned on its corner at the blade's lower
    // edge; its upper half lies inside the blade, so only the point shows below it.
    const float side = s.bladeSize.x * 0.7f / std::sqrt(2.0f);
    part(root, "Tip", box({side, side, s.bladeSize.z}), blade, {0, 0, 0}, {0, 0, 45});
  }
  part(root, "Handle", cylinder(0.045f, s.handleLength, 12), handle, {0, bladeTop + s.handleLength * 0.5f, 0});
  part(root, "Grip", box({0.3f, 0.06f, 0.08f}), handle, {0, bladeTop + s.handleLength, 0});
  return &root;
}

MaterialRef catMaterial() {
  CatalogueAssets* a = shared();
  if (a && a->cat) return a->cat;
  auto m = std::make_shared<Material>("CatMat");
  // A run starts in the skin the carousel's select button stored last; an index outside the
  // list (a store from another build) keeps the first skin.
  const int32_t chosen = PlayerPrefs::GetInt("PlayerDig");
  TextureRef first = skinTexture(chosen >= 0 && chosen < skinCount() ? int(chosen) : 0);
  m->SetTexture("_MainTex", first);
  m->SetTexture("_EmissionMap", first);
  if (a) a->cat = m;
  return m;
}

GameObject& buildCat(GameObject* parent, const MaterialRef& material, std::string_view name) {
  GameObject& root = Objects::Create(std::string(name), parent);
  // Capsules and cylinders stand along Y; the body lies along Z.
  part(root, "Body", capsule(0.22f, 0.8f, 16, 6), material, {0, 0.42f, 0}, {90, 0, 0});
  GameObject& head = part(root, "Head", sphere(0.2f, 16, 12), material, {0, 0.72f, 0.34f});
  part(head, "LeftEar", cone(0.07f, 0.14f, 8), material, {-0.1f, 0.18f, 0}, {0, 0, 12});
  part(head, "RightEar", cone(0.07f, 0.14f, 8), material, {0.1f, 0.18f, 0}, {0, 0, -12});
  // Leg centres are half the 0.3 leg height above the ground, so the feet stand at y = 0 and the
  // tops, at 0.3, sink into the body, whose underside is at 0.42 - 0.22 = 0.2.
  const Vec3 legs[] = {{-0.12f, 0.15f, 0.22f}, {0.12f, 0.15f, 0.22f}, {-0.12f, 0.15f, -0.22f}, {0.12f, 0.15f, -0.22f}};
  const char* legNames[] = {"FrontLeftLeg", "FrontRightLeg", "BackLeftLeg", "BackRightLeg"};
  for (int k = 0; k < 4; ++k) part(root, legNames[k], cylinder(0.055f, 0.3f, 10), material, legs[k]);
  part(root, "Tail", cylinder(0.04f, 0.5f, 8), material, {0, 0.62f, -0.5f}, {-35, 0, 0});
  return root;
}

}  // namespace tarn::assets::catalogue
