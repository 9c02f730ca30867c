/*
 * Computes each clip as mono float samples. build() lists one recipe per sound, a function of time
 * that make() calls once per sample, in order, before fading and clamping the result. Recipes with
 * noise, filters or gliding pitch keep state between these calls behind shared pointers, so a
 * changed call order would change the sound. allSounds() runs build() on first use and soundClip()
 * searches the result.
 */
#include "assets/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarn::assets {

namespace {

constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;

/// Deterministic white noise in -1..1.
class Noise {
 public:
  // A zero state would stay zero through every shift and XOR, so seed 0 is replaced by 1.
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  float next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // The top 24 bits fit a float exactly: 0 to 2^24 - 1 becomes -1 to just under 1.
    return float(s_ >> 8) / float(1u << 23) - 1.0f;
  }

 private:
  uint32_t s_;
};

/// A sine whose frequency may glide: keeps its own phase so sweeps stay smooth.
struct Osc {
  double phase = 0;
  float sine(double hz) {
    phase += kTau * hz / kRate;
    if (phase > kTau) phase -= kTau;
    return float(std::sin(phase));
  }
};

// Rises in a straight line to 1 during `attack`, then falls exponentially; `decay` is the time to
// drop to about 37 %. With 0.004 and 0.12 the level is 0.5 at 2 ms and 0.37 at 124 ms.
float env(double t, double attack, double decay) {
  if (t < attack) return float(t / attack);
  return float(std::exp(-(t - attack) / decay));
}

AudioClipRef make(std::string_view name, double seconds, const std::function<float(double t, size_t i)>& fn) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::string(name);
  clip->sampleRate = kRate;
  clip->channels = 1;
  size_t n = size_t(seconds * kRate);
  clip->samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    float v = fn(t, i);
    // A 3 ms fade at both ends keeps starts and stops free of clicks.
    double edge = std::min(t, seconds - t);
    if (edge < 0.003) v *= float(edge / 0.003);
    clip->samples[i] = std::clamp(v, -1.0f, 1.0f);
  }
  return clip;
}

/// Notes one after another, each a decaying sine with a quiet octave above.
AudioClipRef notes(std::string_view name, std::vector<double> hz, double noteLen, double decay, float gain) {
  // Leaves three decay times after the last note's slot: Coin lasts 2 * 0.08 + 3 * 0.12 = 0.52 s.
  // Earlier notes keep ringing under later ones.
  double total = noteLen * double(hz.size()) + decay * 3;
  return make(name, total, [=](double t, size_t) {
    float v = 0;
    for (size_t k = 0; k < hz.size(); ++k) {
      double start = noteLen * double(k);
      if (t < start) break;
      double u = t - start;
      float e = env(u, 0.004, decay);
      v += e * float(std::sin(kTau * hz[k] * u) + 0.3 * std::sin(kTau * 2 * hz[k] * u));
    }
    return v * gain;
  });
}

AudioClipRef sweep(std::string_view name, double seconds, double from, double to, double decay, float gain) {
  // Captured by value, the oscillator would be constant inside the lambda; the pointer lets its
  // phase advance.
  auto osc = std::make_shared<Osc>();
  return make(name, seconds, [=](double t, size_t) {
    double f = from + (to - from) * (t / seconds);
    return osc->sine(f) * env(t, 0.003, decay) * gain;
  });
}

std::vector<AudioClipRef> build() {
  std::vector<AudioClipRef> out;
  out.push_back(notes(sound::Coin, {987.77, 1318.51}, 0.08, 0.12, 0.35f));
  out.push_back(make(sound::Alert, 0.42, [](double t, size_t) {
    // Slots of 0.14 s, each with 0.11 s of tone and 0.03 s of silence. At t = 0.2 the slot is 1,
    // so 660 Hz, 0.06 s into it.
    int beep = int(t / 0.14);
    double hz = beep % 2 == 0 ? 880 : 660;
    double u = t - beep * 0.14;
    float gate = u < 0.11 ? 1.0f : 0.0f;
    float sq = std::sin(kTau * hz * t) >= 0 ? 1.0f : -1.0f;
    return 0.18f * gate * (0.6f * sq + 0.4f * float(std::sin(kTau * hz * t)));
  }));
  out.push_back(sweep(sound::Pop, 0.12, 380, 950, 0.035, 0.5f));
  out.push_back(sweep(sound::PopBack, 0.12, 950, 380, 0.035, 0.5f));
  {
    auto noise = std::make_shared<Noise>(7u);
    auto osc = std::make_shared<Osc>();
    float lp = 0;
    // Low-pass filter memory: each sample moves it 8 % of the way to new noise, which dulls the
    // sound.
    auto low = std::make_shared<float>(lp);
    out.push_back(make(sound::Dig, 0.3, [=](double t, size_t) {
      *low += 0.08f * (noise->next() - *low);
      float thud = osc->sine(95 - 45 * t / 0.3) * env(t, 0.002, 0.07);
      return 0.7f * thud + 0.9f * *low * env(t, 0.001, 0.05);
    }));
  }
  {
    auto noise = std::make_shared<Noise>(11u);
    out.push_back(make(sound::Click, 0.05, [=](double t, size_t) {
      return 0.4f * env(t, 0.0005, 0.006) * (0.5f * noise->next() + 0.5f * float(std::sin(kTau * 2200 * t)));
    }));
  }
  {
    // Loops: a steady envelope, so the end meets the start.
    auto noise = std::make_shared<Noise>(13u);
    auto band = std::make_shared<float>(0.0f);
    out.push_back(make(sound::JetHiss, 1.0, [=](double t, size_t) {
      *band += 0.35f * (noise->next() - *band);
      // Six whole tremolo cycles fit in the 1 s loop, so the tremolo ends where it began.
      return 0.22f * *band * (0.9f + 0.1f * float(std::sin(kTau * 6 * t)));
    }));
  }
  {
    auto noise = std::make_shared<Noise>(17u);
    auto low = std::make_shared<float>(0.0f);
    auto osc = std::make_shared<Osc>();
    out.push_back(make(sound::Explosion, 1.3, [=](double t, size_t) {
      // The filter closes over time: k falls from 0.32 towards 0.02, from a bright crack to a low
      // rumble.
      float k = 0.02f + 0.3f * float(std::exp(-t / 0.08));
      *low += k * (noise->next() - *low);
      float boom = osc->sine(58 - 25 * t) * env(t, 0.005, 0.35);
      return 0.9f * *low * env(t, 0.004, 0.4) + 0.6f * boom;
    }));
  }
  {
    auto noise = std::make_shared<Noise>(19u);
    auto band = std::make_shared<float>(0.0f);
    out.push_back(make(sound::Throw, 0.38, [=](double t, size_t) {
      float k = 0.05f + 0.4f * float(t / 0.38);
      *band += k * (noise->next() - *band);
      float shape = float(std::sin(3.14159265 * t / 0.38));
      return 0.5f * *band * shape * shape;
    }));
  }
  {
    auto osc = std::make_shared<Osc>();
    out.push_back(make(sound::Gulp, 0.45, [=](double t, size_t) {
      // Two swallows, each a rising bubble.
      double u = t < 0.22 ? t : t - 0.22;
      // u restarts for the second swallow, so the pitch climbs again from about 180 to 440 Hz,
      // wobbling by 15 Hz thirty times a second.
      double hz = 180 + 260 * (u / 0.22) + 15 * std::sin(kTau * 30 * t);
      return 0.45f * osc->sine(hz) * env(u, 0.01, 0.06);
    }));
  }
  out.push_back(notes(sound::Upgrade, {523.25, 659.25, 783.99, 1046.5}, 0.09, 0.15, 0.25f));
  out.push_back(notes(sound::Grab, {659.25, 987.77}, 0.05, 0.06, 0.35f));
  out.push_back(make(sound::Gem, 0.5, [](double t, size_t) {
    float e = env(t, 0.002, 0.14);
    return 0.3f * e * float(std::sin(kTau * 1568 * t) + 0.5 * std::sin(kTau * 2349.3 * t) + 0.25 * std::sin(kTau * 3136 * t));
  }));
  out.push_back(sweep(sound::Energy, 0.5, 300, 1200, 0.3, 0.35f));
  out.push_back(notes(sound::Charge, {783.99, 523.25}, 0.07, 0.08, 0.3f));
  out.push_back(sweep(sound::Jump, 0.22, 250, 620, 0.09, 0.45f));
  return out;
}

}  // namespace

const std::vector<AudioClipRef>& allSounds() {
  // Built once; never changed afterwards.
  static const std::vector<AudioClipRef> clips = build();
  return clips;
}

// Asking for one name synthesises all the clips if none exist yet; the comparison is exact,
// including case.
AudioClipRef soundClip(std::string_view name) {
  for (const auto& c : allSounds())
    if (c->name == name) return c;
  return nullptr;
}

}  // namespace tarn::assets
