#pragma once
// Sound out through SDL's audio device: the audio system's voices mixed on SDL's audio thread.
// Without a device (no sound card, SDL_AUDIODRIVER=dummy) the game plays on, silent.
#include <SDL.h>

#include <string>

namespace tarn {
class AudioSystem;
}

namespace tarn::desktop {

class AudioOut {
 public:
  /// Opens the default device for `system`; check `open()` (and `error()` for why not).
  explicit AudioOut(AudioSystem* system);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool open() const { return device_ != 0; }
  const std::string& error() const { return error_; }
  /// The driver in use ("pulseaudio", "alsa", "dummy", ...).
  std::string driver() const;

 private:
  static void callback(void* self, Uint8* stream, int len);
  AudioSystem* system_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int channels_ = 2;
  bool subsystem_ = false;
  std::string error_;
};

}  // namespace tarn::desktop
