/*
 * Plays clips as voices, each holding a clip, a position in frames and the slot and generation of
 * its source. Calls on a source component go to the current system, which journals the play and
 * adds or removes voices. Voices move forward either in mix, which sums their samples into an
 * output buffer, or in endOfFrame by real time, which the mixer-driven flag turns off. The mutex
 * covers the voices and that flag; the clip library, journal and counts are used outside it, so
 * they must stay on one thread.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"

namespace tarn {

AudioClipRef AudioClip::find(std::string_view name) {
  auto* s = AudioSystem::current();
  return s ? s->findClip(name) : nullptr;
}

// --- AudioSource

namespace {
// Reports a missing system for calls that should make sound. Stopping and querying look the system
// up directly and stay quiet without one.
AudioSystem* need(const AudioSource& s) {
  AudioSystem* a = AudioSystem::current();
  if (!a) programmingError("audio source " + s.gameObject().path() + " used without the audio system installed");
  return a;
}
}  // namespace

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    Debug::LogWarning("Can not play a disabled audio source (" + gameObject().path() + ")");
    return;
  }
  if (!clip) return;
  // Volume, mute and loop are read once, when the voice is made; later changes to these fields do
  // not reach a voice that is already playing.
  if (auto* a = need(*this)) a->play(*this, clip, false, volume);
}

void AudioSource::Stop() {
  if (auto* a = AudioSystem::current()) a->stop(*this, true);
}

void AudioSource::PlayOneShot(const AudioClipRef& oneShot, float volumeScale) {
  if (!isActiveAndEnabled()) {
    Debug::LogWarning("Can not play a disabled audio source (" + gameObject().path() + ")");
    return;
  }
  if (!oneShot) {
    programmingError("PlayOneShot on " + gameObject().path() + " without a clip");
    return;
  }
  if (auto* a = need(*this)) a->play(*this, oneShot, true, volume * volumeScale);
}

bool AudioSource::isPlaying() const {
  auto* a = AudioSystem::current();
  return a && a->isPlaying(*this);
}

float AudioSource::time() const {
  auto* a = AudioSystem::current();
  return a ? a->time(*this) : 0.0f;
}

// Runs on each enable, not just the first, so hiding and showing the object starts the clip again.
void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  if (auto* a = AudioSystem::current()) a->stop(*this, true);
}

// --- the system

AudioSystem* AudioSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<AudioSystem>() : nullptr;
}

void AudioSystem::registerClip(AudioClipRef clip) {
  if (!clip) return;
  // Registering a name again replaces the library entry, while voices already playing the old clip
  // hold their own reference to it.
  std::string name = clip->name;
  clips_[name] = std::move(clip);
}

AudioClipRef AudioSystem::findClip(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

int AudioSystem::playCount(std::string_view clip) const {
  auto it = counts_.find(clip);
  return it == counts_.end() ? 0 : it->second;
}

void AudioSystem::play(AudioSource& source, const AudioClipRef& clip, bool oneShot, float gain) {
  PlayRecord r{clip->name, source.gameObject().path(), engine_.time(), oneShot, source.mute};
  // At 8192 entries the oldest 4096 go in one erase, so the cost of shifting the rest is paid
  // rarely and at least 4096 recent plays remain.
  if (journal_.size() >= 2 * kJournalKeep) journal_.erase(journal_.begin(), journal_.begin() + long(kJournalKeep));
  journal_.push_back(std::move(r));
  // Counted before any voice exists, so muted plays and clips without frames count too.
  ++counts_[clip->name];

  Voice v;
  v.clip = clip;
  // The voice stores the source's slot and generation, not a pointer, so mixing does not touch the
  // component. The generation keeps a later source in the same slot from matching.
  v.sourceIndex = source.slotIndex();
  v.sourceGen = source.slotGeneration();
  v.oneShot = oneShot;
  v.loop = !oneShot && source.loop;
  // A muted play still gets a voice with zero gain, so isPlaying and time work as usual.
  v.gain = source.mute ? 0.0f : std::max(gain, 0.0f);
  std::lock_guard lock(mu_);
  if (!oneShot) {
    // Play restarts: the source has one voice of its own clip.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& x) {
                                   return !x.oneShot && x.sourceIndex == v.sourceIndex && x.sourceGen == v.sourceGen;
                                 }),
                  voices_.end());
  }
  // A clip without frames gets no voice, though a normal play of one has already removed the
  // source's earlier voice.
  if (clip->frames() > 0) voices_.push_back(std::move(v));
}

void AudioSystem::stop(const AudioSource& source, bool oneShotsToo) {
  std::lock_guard lock(mu_);
  uint32_t i = source.slotIndex(), g = source.slotGeneration();
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [&](const Voice& x) {
                                 return x.sourceIndex == i && x.sourceGen == g && (oneShotsToo || !x.oneShot);
                               }),
                voices_.end());
}

// Looks only at the source's own clip; a source with nothing but one-shots sounding counts as not
// playing.
bool AudioSystem::isPlaying(const AudioSource& source) const {
  std::lock_guard lock(mu_);
  for (const auto& v : voices_)
    if (!v.oneShot && v.sourceIndex == source.slotIndex() && v.sourceGen == source.slotGeneration()) return true;
  return false;
}

// Converts frames to seconds at the clip's own rate: frame 22050 at 44100 Hz is 0.5 s. One-shots
// are ignored, and a source without a voice reads 0.
float AudioSystem::time(const AudioSource& source) const {
  std::lock_guard lock(mu_);
  for (const auto& v : voices_)
    if (!v.oneShot && v.sourceIndex == source.slotIndex() && v.sourceGen == source.slotGeneration())
      return float(v.position / double(std::max(v.clip->sampleRate, 1)));
  return 0;
}

std::vector<AudioSystem::VoiceInfo> AudioSystem::voices() const {
  std::lock_guard lock(mu_);
  std::vector<VoiceInfo> out;
  for (const auto& v : voices_)
    out.push_back({v.clip->name, v.sourceIndex, v.sourceGen, size_t(v.position), v.clip->frames(), v.oneShot, v.loop,
                   v.gain});
  return out;
}

// Moves a voice without producing sound. A looping clip of 1000 frames at 990, moved by 30, wraps
// to 20; one that does not loop is reported as ended.
void AudioSystem::advance(Voice& v, double frames, bool& ended) const {
  double total = double(v.clip->frames());
  v.position += frames;
  ended = false;
  if (v.position >= total) {
    if (v.loop && total > 0)
      v.position = std::fmod(v.position, total);
    else
      ended = true;
  }
}

void AudioSystem::mix(float* out, size_t frames, int channels) {
  if (!out || channels < 1) return;
  std::fill(out, out + frames * size_t(channels), 0.0f);
  std::lock_guard lock(mu_);
  for (auto& v : voices_) {
    const AudioClip& c = *v.clip;
    size_t total = c.frames();
    if (total == 0) continue;
    // Clips are made at the output rate; other rates are stepped through proportionally.
    double step = double(c.sampleRate) / double(kSampleRate);
    double pos = v.position;
    for (size_t f = 0; f < frames; ++f) {
      // Takes the frame at or before the position, without blending. A 22050 Hz clip has a step of
      // 0.5, so each of its frames is used twice.
      size_t i = size_t(pos);
      if (i >= total) {
        if (!v.loop) break;
        pos = std::fmod(pos, double(total));
        i = size_t(pos);
      }
      float left = c.samples[i * size_t(c.channels)];
      // A mono clip feeds both sides; for mono output the two sides are averaged.
      float right = c.channels > 1 ? c.samples[i * size_t(c.channels) + 1] : left;
      if (channels == 1) {
        out[f] += 0.5f * (left + right) * v.gain;
      } else {
        out[f * size_t(channels)] += left * v.gain;
        out[f * size_t(channels) + 1] += right * v.gain;
      }
      pos += step;
    }
    // The fraction is kept, so the next buffer carries on exactly where this one ended.
    v.position = pos;
  }
  // Looping voices may rest at or past the end here; the next mix wraps them before reading.
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [](const Voice& v) { return !v.loop && v.position >= double(v.clip->frames()); }),
                voices_.end());
  // Clamped after all voices are summed: two samples of 0.7 add up to 1.4 and come out as 1.
  for (size_t i = 0; i < frames * size_t(channels); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioSystem::setMixerDriven(bool driven) {
  std::lock_guard lock(mu_);
  mixerDriven_ = driven;
}

void AudioSystem::endOfFrame() {
  std::lock_guard lock(mu_);
  if (mixerDriven_ || voices_.empty()) return;
  // Sound runs on real time: pausing the game does not stop it.
  double dt = engine_.unscaledDeltaTime();
  for (auto& v : voices_) {
    bool ended = false;
    // Uses the clip's own rate, so 0.02 s of a 44100 Hz clip is 882 frames.
    advance(v, dt * double(v.clip->sampleRate), ended);
    if (ended) v.position = double(v.clip->frames());
  }
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [](const Voice& v) { return !v.loop && v.position >= double(v.clip->frames()); }),
                voices_.end());
}

}  // namespace tarn
