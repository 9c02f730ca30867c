#pragma once
// Sound clips and audio sources. Every play is recorded by the audio system (which clip on which
// source), so tests and scripts can check what the player heard; front ends mix the live voices.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace tarn {

/// A sound: float samples at `sampleRate`, interleaved when stereo. Clips are immutable and
/// shared.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;

  /// Sample frames (one per channel group).
  size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
  /// Seconds.
  float length() const { return sampleRate > 0 ? float(frames()) / float(sampleRate) : 0.0f; }

  /// The clip registered under this name with the running engine's audio system, or nullptr.
  static std::shared_ptr<const AudioClip> find(std::string_view name);
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

/// Plays clips at its object. `Play` plays `clip` from its start (a playing sound restarts);
/// `PlayOneShot` starts another voice that overlaps the others. A disabled source (or one on a
/// hidden object) does not play; disabling it stops its voices. A muted source plays silently.
class AudioSource : public Component {
  TARN_COMPONENT(AudioSource, Component)
 public:
  static void Bind(Binder<AudioSource>& b) {
    b.op("Play", &AudioSource::Play);
    b.op("Stop", &AudioSource::Stop);
  }

  AudioClipRef clip;
  float volume = 1;
  bool loop = false;
  bool mute = false;
  /// Plays `clip` each time the source becomes active and enabled.
  bool playOnAwake = false;

  void Play();
  /// Stops every voice of this source.
  void Stop();
  void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1);
  /// True while the voice of `Play` is sounding (one-shots do not count).
  bool isPlaying() const;
  /// Seconds into the voice of `Play`, 0 when none.
  float time() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace tarn
