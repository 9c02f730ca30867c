#include <memory>

#include "scenes/builders.h"

#include "assets/sounds.h"

namespace tarn::scenes {

GameObject& object(const ObjectDef& def) {
  GameObject& o = Objects::Create(def.name, def.parent);
  o.transform().localPosition = def.position;
  o.transform().setLocalEulerAngles(def.eulerAngles);
  if (!def.tag.empty()) o.setTag(def.tag);
  if (!def.active) o.SetActive(false);
  return o;
}

AudioClipRef clip(std::string_view name) {
  AudioClipRef c = assets::soundClip(name);
  if (!c) programmingError("scene: no generated sound clip named '" + std::string(name) + "'");
  return c;
}

MaterialRef material(const std::string& name, Color c) {
  auto m = std::make_shared<Material>(name);
  m->color = c;
  return m;
}

GameObject& meshObject(const std::string& name, GameObject* parent, MeshRef mesh, MaterialRef mat, Vec3 position,
                       Vec3 euler) {
  GameObject& o = object({.name = name, .parent = parent, .position = position, .eulerAngles = euler});
  auto* r = o.AddComponent<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->material = std::move(mat);
  return o;
}

GameObject& uiObject(const UiDef& def) {
  GameObject& o = Objects::Create(def.name, def.parent);
  auto* rt = o.AddComponent<RectTransform>();
  if (def.stretch)
    rt->setStretch(def.inset);
  else
    rt->setPoint(def.anchor, def.position, def.size);
  rt->pivot = def.stretch ? Vec2{0.5f, 0.5f} : def.anchor;
  if (!def.active) o.SetActive(false);
  return o;
}

GameObject& canvas(const std::string& name, int sortingOrder) {
  GameObject& o = Objects::Create(name);
  auto* c = o.AddComponent<Canvas>();
  c->sortingOrder = sortingOrder;
  // The layouts are made for the reference canvas; fitting it whole keeps them apart on any
  // window shape (wider or taller screens only add room at the edges).
  c->fitInside = true;
  return o;
}

Image& image(const ImageDef& def) {
  GameObject& o = uiObject(def.ui);
  auto* img = o.AddComponent<Image>();
  img->color = def.color;
  img->sprite = def.sprite;
  img->raycastTarget = def.raycastTarget;
  if (def.filled) {
    img->type = ImageType::Filled;
    img->fillMethod = def.fillMethod;
  }
  img->setFillAmount(def.fill);
  return *img;
}

Text& text(const TextDef& def) {
  GameObject& o = uiObject(def.ui);
  auto* t = o.AddComponent<Text>();
  t->text = def.text;
  t->fontSize = def.fontSize;
  t->color = def.color;
  t->alignment = def.alignment;
  return *t;
}

Button& button(const ButtonDef& def) {
  GameObject& o = uiObject(def.ui);
  auto* img = o.AddComponent<Image>();
  img->color = def.color;
  auto* b = o.AddComponent<Button>();
  if (!def.label.empty())
    text({.ui = {.name = "Text", .parent = &o, .stretch = true, .inset = 6}, .text = def.label, .fontSize = def.fontSize});
  return *b;
}

Button& button(const ButtonDef& def, Component* target, std::string operation, Value argument) {
  Button& b = button(def);
  b.onClick.add(target, std::move(operation), std::move(argument));
  return b;
}

Panel panel(const PanelDef& def) {
  Image& backdrop = image({.ui = {.name = def.name, .parent = def.parent, .stretch = true}, .color = def.backdrop});
  GameObject& root = backdrop.gameObject();
  Image& card = image({.ui = {.name = "Card", .parent = &root, .size = def.cardSize}, .color = def.card});
  if (!def.title.empty())
    text({.ui = {.name = "Title", .parent = &card.gameObject(), .anchor = {0.5f, 1}, .position = {0, -20}, .size = {def.cardSize.x - 40, 90}},
          .text = def.title,
          .fontSize = 56});
  if (!def.active) root.SetActive(false);
  return {&root, &card.gameObject()};
}

}  // namespace tarn::scenes
