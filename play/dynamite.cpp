#include "play/dynamite.h"

#include <string>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "play/player_detection.h"

namespace tarn::game {

// Explode schedules its steps by these names, so a renamed operation must change in both places.
void Dynamite::Bind(Binder<Dynamite>& b) {
  b.op("Explode", &Dynamite::Explode);
  b.op("Explosion", &Dynamite::Explosion);
  b.op("ApplyDamage", &Dynamite::ApplyDamage);
  b.op("DisableDynamite", &Dynamite::DisableDynamite);
  b.op("Throw", &Dynamite::Throw);
}

void Dynamite::Start() {
  // Either may be absent; the steps below then skip the animation or the sound and still run.
  anim = GetComponent<Animator>();
  audioFx = GetComponent<AudioSource>();
}

void Dynamite::OnCollisionEnter(const Collision& collision) {
  // The player's own body never sets it off, and only the first contact after the throw counts.
  const bool player = collision.gameObject && collision.gameObject->CompareTag("Player");
  if (player || !isCollide) return;
  isCollide = false;
  // It stays where it struck, so the crater is blown at the surface the throw met rather than
  // wherever a tumbling stick happens to come to rest before the blast.
  if (Rigidbody* body = GetComponent<Rigidbody>()) {
    body->setVelocity({});
    body->setUseGravity(false);
    body->setConstraints(FreezeAll);
  }
  Explode();
}

// All three delays count from this call, not from each other: the bang comes at 1.5 s and damage
// lasts from 2.5 s to 3.6 s, a window of 1.1 s.
void Dynamite::Explode() {
  if (Animator* a = anim.get()) a->Play("Action");
  Invoke("Explosion", 1.5f);
  Invoke("ApplyDamage", 2.5f);
  Invoke("DisableDynamite", 3.6f);
}

void Dynamite::Explosion() {
  if (AudioSource* source = audioFx.get()) source->PlayOneShot(ExplosionFx);
  // The template's blast effect goes off with the bang.
  if (auto* blast = gameObject().GetComponentInChildren<ParticleSystem>()) blast->Play();
}

void Dynamite::ApplyDamage() {
  if (PlayerDetection* d = PlayerDetection::instance.get()) d->ApplyDamage = true;
}

// Lowers the flag that ApplyDamage raised, then hides the stick without destroying it. isCollide
// stays false, so showing the same stick again does not re-arm it.
void Dynamite::DisableDynamite() {
  if (PlayerDetection* d = PlayerDetection::instance.get()) d->ApplyDamage = false;
  gameObject().SetActive(false);
}

void Dynamite::Throw() {
  if (AudioSource* source = audioFx.get()) source->PlayOneShot(throwFx);
  Camera* cam = Camera::main();
  // Without a main camera the throw is still heard, but nothing shakes.
  if (!cam) return;
  Tweens::shakePosition(cam->transform(), 0.25f, 3, 10, 90, true);
  Tweens::shakeRotation(cam->transform(), 0.25f, 90, 10, 90, true);
}

// ---------------------------------------------------------------------------------------------
// Making a stick from the template

namespace {

void copyCollider(const Collider& from, Collider& to) {
  to.isTrigger = from.isTrigger;
  to.center = from.center;
}

/// Copies one component of a kind a stick carries; false for any other kind.
bool copyComponent(const Component& c, GameObject& to) {
  // Each branch copies settings field by field, so a setting not listed keeps its default on the
  // copy. `made` lets the enabled state be copied once for every kind.
  Component* made = nullptr;
  if (auto* r = dynamic_cast<const MeshRenderer*>(&c)) {
    auto* m = to.AddComponent<MeshRenderer>();
    m->mesh = r->mesh;
    m->material = r->material;
    made = m;
  } else if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    auto* m = to.AddComponent<BoxCollider>();
    copyCollider(*box, *m);
    m->size = box->size;
    // Refreshed after the centre and size are set, so the collider takes up the copied values; the
    // other colliders follow the same order.
    m->refresh();
    made = m;
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    auto* m = to.AddComponent<SphereCollider>();
    copyCollider(*sphere, *m);
    m->radius = sphere->radius;
    m->refresh();
    made = m;
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    auto* m = to.AddComponent<CapsuleCollider>();
    copyCollider(*capsule, *m);
    m->radius = capsule->radius;
    m->height = capsule->height;
    m->refresh();
    made = m;
  } else if (auto* body = dynamic_cast<const Rigidbody*>(&c)) {
    auto* m = to.AddComponent<Rigidbody>();
    // Only settings are copied; the template's current motion is not.
    m->setMass(body->mass());
    m->setUseGravity(body->useGravity());
    m->setIsKinematic(body->isKinematic());
    m->setConstraints(body->constraints());
    made = m;
  } else if (auto* animator = dynamic_cast<const Animator*>(&c)) {
    auto* m = to.AddComponent<Animator>();
    m->controller = animator->controller;
    m->speed = animator->speed;
    made = m;
  } else if (auto* audio = dynamic_cast<const AudioSource*>(&c)) {
    auto* m = to.AddComponent<AudioSource>();
    m->clip = audio->clip;
    m->volume = audio->volume;
    m->loop = audio->loop;
    m->mute = audio->mute;
    m->playOnAwake = audio->playOnAwake;
    made = m;
  } else if (auto* ps = dynamic_cast<const ParticleSystem*>(&c)) {
    auto* m = to.AddComponent<ParticleSystem>();
    m->duration = ps->duration;
    m->loop = ps->loop;
    m->playOnAwake = ps->playOnAwake;
    m->emissionRate = ps->emissionRate;
    m->burst = ps->burst;
    m->startLifetime = ps->startLifetime;
    m->startSpeed = ps->startSpeed;
    m->startSize = ps->startSize;
    m->startColor = ps->startColor;
    m->coneAngle = ps->coneAngle;
    m->gravity = ps->gravity;
    m->maxParticles = ps->maxParticles;
    made = m;
  } else if (auto* stick = dynamic_cast<const Dynamite*>(&c)) {
    // The animator and audio references are left out, since they would point at the template's
    // components; Start finds the copy's own.
    auto* m = to.AddComponent<Dynamite>();
    m->throwFx = stick->throwFx;
    m->ExplosionFx = stick->ExplosionFx;
    // The template must still be armed, or its copies will ignore every contact.
    m->isCollide = stick->isCollide;
    made = m;
  } else {
    return false;
  }
  made->setEnabled(c.enabled());
  return true;
}

GameObject& copyObject(const GameObject& from, GameObject* parent, bool root) {
  GameObject& to = Objects::Create(from.name(), parent);
  // Hidden while it is put together, so every component wakes with the template's settings
  // (a blast effect that plays on waking, an animator that checks its events) once it is shown.
  if (root || !from.activeSelf()) to.SetActive(false);
  to.setTag(from.tag());
  to.setLayer(from.layer());
  Transform& t = to.transform();
  // The root drops the template's placement and sits at its parent's origin, while children keep
  // their offsets; scale is kept for both.
  t.localPosition = root ? Vec3{} : from.transform().localPosition;
  t.localRotation = root ? Quat::identity() : from.transform().localRotation;
  t.localScale = from.transform().localScale;
  // An unsupported kind is reported with its object's path and class, so a new kind on the
  // template needs its own branch in copyComponent.
  for (const auto& c : from.components())
    if (!copyComponent(*c, to))
      programmingError("makeStick: " + from.path() + " carries a " + c->classInfo().name + ", which a stick cannot copy");
  for (GameObject* child : from.children()) copyObject(*child, &to, false);
  return to;
}

}  // namespace

// The stick is shown even if the template itself is hidden; children hidden in the template stay
// hidden.
GameObject& makeStick(const GameObject& stick, GameObject* parent) {
  GameObject& made = copyObject(stick, parent, true);
  made.SetActive(true);
  return made;
}

}  // namespace tarn::game
