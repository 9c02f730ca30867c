#pragma once
// Small builders shared by the scenes, so a scene reads as data:
//   auto& fill = scenes::image({.ui = {.name = "LoadingFill", .parent = &panel, .size = {900, 40}},
//                               .color = kGold, .filled = true, .fill = 0});
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace tarn::scenes {

/// A plain scene object.
struct ObjectDef {
  std::string name;
  GameObject* parent = nullptr;
  Vec3 position{};
  Vec3 eulerAngles{};
  std::string tag{};
  bool active = true;
};
GameObject& object(const ObjectDef& def);

/// A generated sound clip by name; a name with no clip is a programming error.
AudioClipRef clip(std::string_view name);

/// A plain material of one colour.
MaterialRef material(const std::string& name, Color c);
/// A scene object drawn with a mesh and a material.
GameObject& meshObject(const std::string& name, GameObject* parent, MeshRef mesh, MaterialRef mat, Vec3 position,
                       Vec3 euler = {});

/// A UI object with its rectangle: anchored at one point of its parent with a size, or stretched
/// over the parent (less `inset` on each side).
struct UiDef {
  std::string name;
  GameObject* parent = nullptr;
  Vec2 anchor{0.5f, 0.5f};
  Vec2 position{};
  Vec2 size{100, 100};
  bool stretch = false;
  float inset = 0;
  bool active = true;
};
GameObject& uiObject(const UiDef& def);

/// The root of a scene's UI.
GameObject& canvas(const std::string& name, int sortingOrder = 0);

struct ImageDef {
  UiDef ui;
  Color color = Color::white();
  std::string sprite{};
  bool filled = false;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fill = 1;
  bool raycastTarget = true;
};
Image& image(const ImageDef& def);

struct TextDef {
  UiDef ui;
  std::string text{};
  int fontSize = 36;
  Color color = Color::white();
  TextAnchor alignment = TextAnchor::MiddleCenter;
};
Text& text(const TextDef& def);

/// A button: its background image and, when `label` is given, a text child named "Text".
struct ButtonDef {
  UiDef ui;
  std::string label{};
  Color color{0.2f, 0.45f, 0.8f, 1};
  int fontSize = 34;
};
Button& button(const ButtonDef& def);

/// A button whose click runs one operation of `target`; a name the target's class does not
/// register fails when the scene is built.
Button& button(const ButtonDef& def, Component* target, std::string operation, Value argument = {});

/// A full-screen panel (a dimmed backdrop with a centred card) for menus shown over play.
struct PanelDef {
  std::string name;
  GameObject* parent = nullptr;
  Vec2 cardSize{1100, 760};
  std::string title{};
  bool active = false;
  Color backdrop{0, 0, 0, 0.55f};
  Color card{0.12f, 0.14f, 0.2f, 0.95f};
};
struct Panel {
  GameObject* root;  ///< the object shown and hidden, named as the def says
  GameObject* card;  ///< where the panel's content goes
};
Panel panel(const PanelDef& def);

}  // namespace tarn::scenes
