#pragma once
// The audio system: the clip library by name, the play journal, and the live voices that the
// desktop front end mixes.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/audio.h"

namespace tarn {

/// One play of a clip, as the journal records it.
struct PlayRecord {
  std::string clip;
  std::string source;  ///< the path of the source's object
  double time = 0;     ///< game time of the play
  bool oneShot = false;
  bool muted = false;
};

class AudioSystem : public EngineSystem {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr size_t kJournalKeep = 4096;

  explicit AudioSystem(Engine& engine) : engine_(engine) {}

  /// The running engine's audio system, or nullptr when the kit is not installed.
  static AudioSystem* current();

  // --- clips by name
  void registerClip(AudioClipRef clip);
  AudioClipRef findClip(std::string_view name) const;

  // --- the journal
  /// The most recent plays, oldest first (a long session keeps the last few thousand; the
  /// counts below keep counting).
  const std::vector<PlayRecord>& journal() const { return journal_; }
  /// Plays of this clip since the system started.
  int playCount(std::string_view clip) const;

  // --- voices
  struct VoiceInfo {
    std::string clip;
    uint32_t sourceIndex = 0, sourceGen = 0;
    size_t position = 0;  ///< frames played
    size_t frames = 0;
    bool oneShot = false;
    bool loop = false;
    float gain = 1;
  };
  /// The live voices now.
  std::vector<VoiceInfo> voices() const;
  /// Adds the next `frames` frames of every live voice into `out` (`channels` interleaved, 1 or
  /// 2; the buffer is cleared first) and advances them; voices that end are dropped. Safe to call
  /// from the front end's audio thread once `setMixerDriven(true)`.
  void mix(float* out, size_t frames, int channels);
  /// While true, voices advance only as they are mixed; otherwise they advance with real time
  /// at the end of every frame (the headless runner).
  void setMixerDriven(bool driven);

  // --- used by AudioSource
  void play(AudioSource& source, const AudioClipRef& clip, bool oneShot, float gain);
  void stop(const AudioSource& source, bool oneShotsToo);
  bool isPlaying(const AudioSource& source) const;
  float time(const AudioSource& source) const;

  void endOfFrame() override;

 private:
  struct Voice {
    AudioClipRef clip;
    uint32_t sourceIndex = 0, sourceGen = 0;
    double position = 0;  // frames, fractional while advanced by time
    bool oneShot = false;
    bool loop = false;
    float gain = 1;
  };
  void advance(Voice& v, double frames, bool& ended) const;

  Engine& engine_;
  std::map<std::string, AudioClipRef, std::less<>> clips_;
  std::vector<PlayRecord> journal_;
  std::map<std::string, int, std::less<>> counts_;
  mutable std::mutex mu_;  // guards voices_ and mixerDriven_ (the mixer may run on another thread)
  std::vector<Voice> voices_;
  bool mixerDriven_ = false;
};

}  // namespace tarn
