#include "play/pickables.h"

#include <string>

#include "platform/log.h"
#include "platform/tween.h"

namespace tarn::game {

void Pickables::Awake() {
  // Physics steps before a new component starts: held from waking, the item is still exactly
  // where the scene put it when the burial test reads its position.
  if (Rigidbody* body = GetComponent<Rigidbody>()) body->setConstraints(FreezeAll);
}

void Pickables::Start() {
  outline = GetComponent<Outline>();
  GameObject* ground = Objects::FindWithTag("ground");
  terrain = ground ? ground->GetComponent<Terrain>() : nullptr;
  gemRigidbody = GetComponent<Rigidbody>();

  Rigidbody* body = gemRigidbody.get();
  if (body) {
    body->setConstraints(FreezeAll);
    body->setIsKinematic(false);
  }
  // Without a terrain there is no surface to be under: the item rests where the scene put it.
  Terrain* t = terrain.get();
  if (!t) return;
  const Vec3 position = transform().position();
  const float sampled = t->SampleHeight(position);
  if (!isBuried && position.y < sampled + terrainCheckHeight) {
    if (body) body->setUseGravity(false);
    isBuried = true;
  }
}

void Pickables::bury() {
  isBuried = true;
  if (Outline* o = outline.get()) o->setEnabled(false);
  if (Rigidbody* body = gemRigidbody.get()) {
    body->setUseGravity(false);
    body->setConstraints(FreezeAll);
    // Held where it is: a fall speed kept under the freeze would eat into the next spring.
    body->setVelocity({});
  }
}

void Pickables::release(const Collision& collision) {
  Debug::Log("Collide with " + (collision.gameObject ? collision.gameObject->name() : std::string()));
  if (Rigidbody* body = gemRigidbody.get()) {
    body->setUseGravity(true);
    body->setConstraints(RigidbodyConstraintsNone);
    body->AddForce(Vec3::up() * 30.0f, ForceMode::Impulse);
  }
  isBuried = false;
  if (Outline* o = outline.get()) o->setEnabled(true);
}

void Pickables::OnCollisionEnter(const Collision& collision) {
  if (!collision.collider) return;
  const std::string& tag = collision.collider->tag();
  if (tag == "Interactables") return;
  if (tag == "Depth") {
    if (!isBuried) bury();
    return;
  }
  if (isBuried) release(collision);
}

void Pickables::PickItem(Transform* parent) {
  held_ = true;
  ObjRef self = &gameObject();
  if (!parent) {
    gameObject().SetActive(false);
    return;
  }
  transform().SetParent(parent, true);
  Tweens::localMove(transform(), Vec3::zero(), 0.2f)
      .onComplete(
          [self] {
            if (GameObject* o = self.get()) o->SetActive(false);
          },
          this);
}

}  // namespace tarn::game
