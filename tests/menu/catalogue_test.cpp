// The shared catalogue of skins and shovels: its order and names, the models it builds, and the
// one cat material per running game.
#include <set>

#include "assets/catalogue.h"
#include "tests/menu/menu_fixture.h"

namespace tarn::test {
namespace {

namespace cat = assets::catalogue;

using Catalogue = MenuTest;

TEST_F(Catalogue, SixSkinsAndSixShovelsWithDistinctNames) {
  EXPECT_GE(cat::skinCount(), 6);
  EXPECT_GE(cat::shovelCount(), 6);
  std::set<std::string_view> names;
  for (int i = 0; i < cat::skinCount(); ++i) names.insert(cat::skinName(i));
  for (int i = 0; i < cat::shovelCount(); ++i) names.insert(cat::shovelName(i));
  // A set drops duplicates, so equal sizes mean that no name repeats, not even between a skin and
  // a shovel.
  EXPECT_EQ(int(names.size()), cat::skinCount() + cat::shovelCount());
  EXPECT_FALSE(names.count(""));
  // An index outside the list gives an empty name, which is why no real item may have one.
  EXPECT_EQ(cat::skinName(-1), "");
  EXPECT_EQ(cat::shovelName(cat::shovelCount()), "");
}

TEST_F(Catalogue, SkinTexturesAreSharedAndDiffer) {
  start();
  for (int i = 0; i < cat::skinCount(); ++i) {
    TextureRef t = cat::skinTexture(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, cat::skinTexture(i)) << "one texture per skin";
    EXPECT_GT(t->width, 0);
    if (i > 0) {
      // Compares the pixel data of neighbouring skins, since two separate textures could still
      // hold the same picture.
      EXPECT_NE(t->rgba, cat::skinTexture(i - 1)->rgba);
    }
  }
  EXPECT_EQ(cat::skinTexture(cat::skinCount()), nullptr);
  EXPECT_EQ(cat::skinTexture(-1), nullptr);
}

TEST_F(Catalogue, ShovelModelsAreBuiltUnderTheirParent) {
  start();
  GameObject& holder = Objects::Create("Holder");
  for (int i = 0; i < cat::shovelCount(); ++i) {
    GameObject* model = cat::buildShovel(i, &holder);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->parent(), &holder);
    EXPECT_EQ(model->name(), cat::shovelName(i));
    auto renderers = std::vector<MeshRenderer*>{};
    for (auto* ch : model->children())
      if (auto* r = ch->GetComponent<MeshRenderer>()) renderers.push_back(r);
    // Counts renderers on the model's direct children; deeper ones are not looked at.
    EXPECT_GE(renderers.size(), 3u);
    for (auto* r : renderers) {
      EXPECT_NE(r->mesh, nullptr);
      EXPECT_NE(r->material, nullptr);
    }
  }
  EXPECT_EQ(cat::buildShovel(cat::shovelCount(), &holder), nullptr);
  EXPECT_EQ(cat::buildShovel(-1, nullptr), nullptr);
}

TEST_F(Catalogue, OneCatMaterialPerRunningGame) {
  start();
  MaterialRef here = cat::catMaterial();
  EXPECT_EQ(here, cat::catMaterial());
  EXPECT_EQ(here->mainTexture(), cat::skinTexture(0)) << "it starts with the first skin";
  GameObject& model = cat::buildCat(nullptr, here, "SomeCat");
  EXPECT_EQ(model.name(), "SomeCat");
  int parts = 0;
  // Held in a std::function because the lambda calls itself to walk the whole tree, and a lambda
  // stored with auto can't name itself in its own body.
  std::function<void(GameObject&)> visit = [&](GameObject& o) {
    if (auto* r = o.GetComponent<MeshRenderer>()) {
      ++parts;
      // All parts have to share the one material, or a change of skin would reach just some of the
      // cat.
      EXPECT_EQ(r->material, here) << o.path();
    }
    for (auto* ch : o.children()) visit(*ch);
  };
  visit(model);
  EXPECT_GE(parts, 5) << "body, head, ears, legs and tail";
  {
    // The inner scope matters: while the second engine lives, catMaterial answers for it, and once
    // it is destroyed the first engine's material must come back.
    Engine other;  // another game, for instance the next test's, has its own
    EXPECT_NE(cat::catMaterial(), here);
  }
  EXPECT_EQ(cat::catMaterial(), here);
}

}  // namespace
}  // namespace tarn::test
