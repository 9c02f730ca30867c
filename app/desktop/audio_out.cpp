#include "app/desktop/audio_out.h"

#include "engine/audio/audio_system.h"

namespace tarn::desktop {

AudioOut::AudioOut(AudioSystem* system) : system_(system) {
  if (!system_) {
    error_ = "the game has no audio system";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  subsystem_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = AudioSystem::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioOut::callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    error_ = SDL_GetError();
    return;
  }
  channels_ = 2;  // SDL converts for devices with another layout
  // From now on voices advance as they are heard, not with the frame clock.
  system_->setMixerDriven(true);
  SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for the callback to return
    system_->setMixerDriven(false);
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioOut::driver() const {
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? d : "none";
}

void AudioOut::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOut*>(self);
  auto* samples = reinterpret_cast<float*>(stream);
  size_t frames = size_t(len) / sizeof(float) / size_t(out->channels_);
  out->system_->mix(samples, frames, out->channels_);
}

}  // namespace tarn::desktop
