#pragma once
// The trigger zone of a station: while the player stands in it, the station's button shows on the
// player's screen.
#include <cstdint>

#include "platform/object.h"
#include "platform/physics.h"

namespace tarn::game {

class PlayerDetection;

/// Which station a zone belongs to.
enum class TriggerType : int32_t { Energy = 0, Upgrade = 1, Sell = 2 };

class TriggerChecker : public Component {
  TARN_COMPONENT(TriggerChecker, Component)
 public:
  static void Bind(Binder<TriggerChecker>& b) { b.op("TrigeerStatus", &TriggerChecker::TrigeerStatus); }

  /// Which station this zone belongs to; set with the scene.
  TriggerType type = TriggerType::Energy;

  void OnEnable() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  /// Shows (true) or hides (false) this zone's station button; a type other than the three
  /// stations does nothing.
  void TrigeerStatus(bool en);

 private:
  Ref<PlayerDetection> detection;
};

}  // namespace tarn::game
