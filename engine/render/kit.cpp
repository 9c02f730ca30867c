/*
 * Equips an engine, taking a present UiSystem as proof that the whole kit is in place already.
 */
#include "engine/render/kit.h"

#include "assets/sounds.h"
#include "engine/anim/anim_system.h"
#include "engine/audio/audio_system.h"
#include "engine/render/render_system.h"
#include "engine/tween/tween_system.h"
#include "engine/ui/ui_system.h"

namespace tarn {

void installKit(Engine& engine) {
  if (engine.system<UiSystem>()) return;
  engine.addSystem<UiSystem>(engine);
  // This reference is used after four further systems are added, so addSystem must not move
  // existing ones.
  auto& audio = engine.addSystem<AudioSystem>(engine);
  engine.addSystem<AnimSystem>(engine);
  engine.addSystem<TweenSystem>(engine);
  engine.addSystem<RenderSystem>(engine);
  engine.addSystem<HapticsSystem>(engine);
  for (const auto& clip : assets::allSounds()) audio.registerClip(clip);
}

}  // namespace tarn
