/*
 * Checks the parts of the kit that decide what is drawn: the main camera, the sky material, shared
 * materials, particles, generated meshes and the list of renderers; it also counts vibrations.
 * Most tests build objects in the fixture's engine, change them and look at the result at once,
 * because showing, hiding and enabling take effect without a step. The particle test and object
 * destruction do need frames. Mesh checks work on the geometry alone.
 */
#include <cmath>

#include "assets/meshes.h"
#include "assets/textures.h"
#include "engine/render/render_system.h"
#include "kit_fixture.h"
#include "platform/haptics.h"
#include "platform/render.h"

namespace tarn::kittest {
namespace {

using RenderTest = KitTest;

TEST_F(RenderTest, MainCameraIsTheActiveCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject& other = Objects::Create("MapCamera");
  other.AddComponent<Camera>();
  GameObject& mainObj = Objects::Create("Main Camera");
  mainObj.setTag("MainCamera");
  auto* cam = mainObj.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), cam);
  // A quarter turn about y takes the forward direction from +z to +x. The middle of the viewport,
  // (0.5, 0.5), must give that same direction.
  mainObj.transform().setLocalEulerAngles({0, 90, 0});
  Vec3 f = Camera::main()->forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
  Vec3 centre = cam->viewportDirection({0.5f, 0.5f}, 16.0f / 9.0f);
  EXPECT_NEAR(distance(centre, f), 0, 1e-5);
  // MapCamera is still active, but it has no MainCamera tag and so does not take over.
  mainObj.SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderTest, EachSceneHasItsOwnSkyMaterial) {
  auto menuSky = std::make_shared<Material>("MenuSky", "Skybox");
  engine.setBuildList({{"MainMenu",
                        [&] { Objects::Create("RenderSettings").AddComponent<RenderSettings>()->skyboxMaterial = menuSky; }},
                       {"Bare", [] { Objects::Create("Nothing"); }}});
  ASSERT_TRUE(engine.loadNow("MainMenu"));
  ASSERT_NE(RenderSettings::skybox(), nullptr);
  EXPECT_EQ(RenderSettings::skybox(), menuSky.get());
  // Writes through the pointer returned by skybox(), and the value must arrive in menuSky: 0.6 * 2
  // = 1.2.
  RenderSettings::skybox()->SetFloat("_Rotation", 0.6f * 2);
  EXPECT_FLOAT_EQ(menuSky->GetFloat("_Rotation"), 1.2f);

  ASSERT_TRUE(engine.loadNow("Bare"));
  ASSERT_NE(RenderSettings::skybox(), nullptr) << "a placeholder, never null";
  EXPECT_NE(RenderSettings::skybox(), menuSky.get());
  // Writing to the placeholder must not reach the menu's material, which this test still holds and
  // which keeps its 1.2.
  RenderSettings::skybox()->SetFloat("_Rotation", 3);
  EXPECT_FLOAT_EQ(menuSky->GetFloat("_Rotation"), 1.2f);
}

TEST_F(RenderTest, SharedMaterialRetexturesEveryRenderer) {
  auto mat = std::make_shared<Material>("PlayerMat");
  GameObject& a = Objects::Create("Body");
  GameObject& b = Objects::Create("Tail");
  // Both renderers hold the same material object, so a texture set once through mat is seen from
  // either of them.
  a.AddComponent<MeshRenderer>()->material = mat;
  b.AddComponent<MeshRenderer>()->material = mat;
  TextureRef skin = assets::catSkin(3);
  uint64_t v = mat->version();
  mat->setMainTexture(skin);
  mat->SetTexture("_EmissionMap", skin);
  // The version has to rise when textures change, so that a holder of the material can tell that
  // it did.
  EXPECT_GT(mat->version(), v);
  EXPECT_EQ(b.GetComponent<MeshRenderer>()->material->mainTexture(), skin);
  EXPECT_EQ(b.GetComponent<MeshRenderer>()->material->GetTexture("_EmissionMap"), skin);
  EXPECT_EQ(mat->GetTexture("_BumpMap"), nullptr);
  // For a property that was never set, the second argument comes back as the value.
  EXPECT_EQ(mat->GetFloat("_Missing", 7), 7);
  EXPECT_NE(assets::catSkin(3)->rgba, assets::catSkin(4)->rgba) << "skins differ";
  EXPECT_EQ(assets::catSkin(3)->rgba, skin->rgba) << "and are deterministic";
}

TEST_F(RenderTest, ParticlesPlayWhenShownAndDieOut) {
  GameObject& fx = Objects::Create("CoinsParticles");
  // Hidden while it is set up, so that the first play starts with these settings when the object
  // is shown.
  fx.SetActive(false);
  auto* ps = fx.AddComponent<ParticleSystem>();
  ps->duration = 0.5f;
  ps->emissionRate = 40;
  ps->startLifetime = 0.5f;
  ps->burst = 5;
  ps->gravity = 9.8f;
  EXPECT_FALSE(ps->isPlaying());
  fx.SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  frames(1);
  // The burst of 5 comes at once, before the steady rate has added much.
  EXPECT_GE(ps->particles().size(), 5u);
  frames(29);
  EXPECT_FALSE(ps->isEmitting()) << "the duration is over";
  EXPECT_NEAR(float(ps->plays()), 1, 0);
  // At 0.5 s, 40 a second would have added about 20 to the burst. The bound of 10 leaves room for
  // early particles that have just died.
  EXPECT_GE(ps->particles().size(), 10u);
  // Emission ended at 0.5 s and a particle lives 0.5 s, so the last are gone by 1 s. These frames
  // reach 1.167 s.
  frames(40);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->particles().empty());
  EXPECT_EQ(engine.system<RenderSystem>()->particleSystems().size(), 0u) << "idle effects cost nothing";

  ps->loop = true;
  ps->Play();
  // Two seconds are four times the duration, so without the loop flag emission would have ended
  // long ago.
  frames(120);
  EXPECT_TRUE(ps->isEmitting());
  ps->Stop();
  // Stop ends emission but lets live particles finish. One second is twice their lifetime.
  frames(60);
  EXPECT_FALSE(ps->isPlaying());
  fx.SetActive(false);
  fx.SetActive(true);
  // The plays are the first show, the explicit Play and the second show.
  EXPECT_EQ(ps->plays(), 3);
}

TEST_F(RenderTest, MeshesFaceOutwardsWithIndicesInRange) {
  struct Case {
    const char* what;
    MeshRef mesh;
  } cases[] = {{"box", assets::box({1, 2, 3})},   {"sphere", assets::sphere(0.5f)},
               {"cylinder", assets::cylinder()}, {"capsule", assets::capsule(0.5f, 2)},
               {"cone", assets::cone()},         {"plane", assets::plane(10, 4)}};
  for (const auto& c : cases) {
    const Mesh& m = *c.mesh;
    ASSERT_FALSE(m.indices.empty()) << c.what;
    ASSERT_EQ(m.indices.size() % 3, 0u) << c.what;
    ASSERT_EQ(m.normals.size(), m.positions.size()) << c.what;
    ASSERT_EQ(m.uvs.size(), m.positions.size()) << c.what;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      uint32_t a = m.indices[i], b = m.indices[i + 1], d = m.indices[i + 2];
      // Checked before the positions are read, since an index out of range would read past the
      // vector in the next line.
      ASSERT_LT(std::max({a, b, d}), m.positions.size()) << c.what;
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise. Its length is zero when the triangle has no area, which the next check
      // rules out.
      Vec3 face = cross(m.positions[b] - m.positions[a], m.positions[d] - m.positions[a]);
      ASSERT_GT(face.length(), 0.0f) << c.what << " has a degenerate triangle at " << i;
      Vec3 centre = (m.positions[a] + m.positions[b] + m.positions[d]) / 3;
      // Convex shapes centred on the origin: outward means away from the centre (the plane: up).
      Vec3 out = std::string(c.what) == "plane" ? Vec3::up() : centre;
      // The cone is measured from a point 0.5 up its axis instead of the origin. The reference has
      // to lie inside the shape, because a face whose plane passes through it gives a dot product
      // of zero and would fail.
      if (std::string(c.what) == "cone") out = centre - Vec3{0, 0.5f, 0};
      ASSERT_GT(dot(face, out), 0.0f) << c.what << " triangle " << i / 3 << " faces inwards";
    }
  }
}

TEST_F(RenderTest, VibrationsAreCounted) {
  auto* h = engine.system<HapticsSystem>();
  EXPECT_EQ(h->count(), 0);
  Haptics::vibrate();
  Haptics::vibrate();
  EXPECT_EQ(h->count(), 2);
}

}  // namespace
}  // namespace tarn::kittest

namespace tarn::kittest {
namespace {

TEST_F(RenderTest, RendererListHoldsOnlyWhatIsShown) {
  auto* rs = engine.system<RenderSystem>();
  GameObject& a = Objects::Create("Gold");
  GameObject& b = Objects::Create("Iron");
  auto* ra = a.AddComponent<MeshRenderer>();
  auto* rb = b.AddComponent<MeshRenderer>();
  EXPECT_EQ(rs->renderers(), (std::vector<Renderer*>{ra, rb}));
  // Hiding the object and disabling the component are two separate ways out of the list, and both
  // must work at once.
  a.SetActive(false);
  rb->setEnabled(false);
  EXPECT_TRUE(rs->renderers().empty());
  a.SetActive(true);
  Objects::Destroy(&b);
  // One step lets the destruction complete. The renderer of the object shown again must then be
  // the only entry left.
  frames(1);
  EXPECT_EQ(rs->renderers(), (std::vector<Renderer*>{ra}));
}

}  // namespace
}  // namespace tarn::kittest
