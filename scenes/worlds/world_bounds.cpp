#include "scenes/worlds/world_bounds.h"

#include "engine/player/first_person_controller.h"
#include "platform/log.h"
#include "play/pickables.h"

namespace tarn::scenes::worlds {

void WorldBounds::Start() {
  if (GameObject* p = Objects::FindWithTag("Player")) player_ = p->GetComponent<FirstPersonController>();
  for (GameObject* o : Objects::FindAllWithTag("Depth"))
    if (Collider* c = o->GetComponent<Collider>()) {
      catch_ = c;
      break;
    }
  // The scene's items all exist by now; none is made later.
  for (game::Pickables* p : FindObjectsOfType<game::Pickables>(true)) items_.emplace_back(p);
}

void WorldBounds::Update() {
  if (FirstPersonController* fp = player_.get(); fp && fp->transform().position().y < floorHeight) {
    fp->transform().setPosition(spawnPoint);
    fp->resetFall();
    Physics::SyncTransforms();
    ++respawns_;
    Debug::LogWarning("The player fell out of the world and was put back at the start");
  }
  Collider* depth = catch_.get();
  if (!depth) return;
  for (const Ref<game::Pickables>& ref : items_) {
    game::Pickables* p = ref.get();
    if (!p || p->buried() || p->held() || p->transform().position().y >= floorHeight) continue;
    // The same rule as a touch of the catch: buried again where it is.
    p->OnCollisionEnter(Collision{depth, &depth->gameObject(), nullptr, p->transform().position(), Vec3::up()});
  }
}

}  // namespace tarn::scenes::worlds
