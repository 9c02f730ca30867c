/*
 * Checks the generated sound clips and the voices that play them. In the default mode voices
 * advance with the engine's frames; once the system is set to be mixer driven, they advance by the
 * samples that mix() takes. Tests start sounds through an AudioSource and then look at the live
 * voices, the journal of plays and the mixed samples. The last test mixes on a second thread while
 * the game thread starts and stops sounds.
 */
#include <cmath>
#include <vector>

#include "assets/sounds.h"
#include "engine/audio/audio_system.h"
#include "kit_fixture.h"
#include "platform/audio.h"

namespace tarn::kittest {
namespace {

class AudioTest : public KitTest {
 protected:
  // The base constructor has already installed the kit, so the system can be fetched here.
  AudioTest() { audio = engine.system<AudioSystem>(); }
  AudioSystem* audio = nullptr;
  // Voices refer to their source by slot index. Splitting them by kind matters because Play keeps
  // a single voice per source while one-shots pile up.
  int voicesOf(const AudioSource& s, bool oneShot) {
    int n = 0;
    for (const auto& v : audio->voices())
      if (v.sourceIndex == s.slotIndex() && v.oneShot == oneShot) ++n;
    return n;
  }
};

TEST_F(AudioTest, EveryClipTheScenesNameIsGeneratedAndAudible) {
  const std::string_view names[] = {assets::sound::Coin,   assets::sound::Alert,   assets::sound::Pop,
                                    assets::sound::PopBack, assets::sound::Dig,     assets::sound::Click,
                                    assets::sound::JetHiss, assets::sound::Explosion, assets::sound::Throw,
                                    assets::sound::Gulp,   assets::sound::Upgrade, assets::sound::Grab,
                                    assets::sound::Gem,    assets::sound::Energy,  assets::sound::Charge,
                                    assets::sound::Jump};
  for (auto name : names) {
    AudioClipRef c = AudioClip::find(name);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(c->name, name);
    EXPECT_EQ(c->sampleRate, 44100);
    EXPECT_GT(c->length(), 0.03f) << name;
    EXPECT_LT(c->length(), 2.0f) << name;
    float peak = 0;
    // Samples must be finite and peak above 0.05 but at most 1. The first and last samples must be
    // near zero, since a jump from or to silence is heard as a click.
    for (float s : c->samples) {
      ASSERT_TRUE(std::isfinite(s)) << name;
      peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.05f) << name;
    EXPECT_LE(peak, 1.0f) << name;
    EXPECT_LT(std::fabs(c->samples.front()), 1e-3f) << name << " starts with a click";
    EXPECT_LT(std::fabs(c->samples.back()), 1e-3f) << name << " ends with a click";
  }
  EXPECT_EQ(AudioClip::find("NoSuchClip"), nullptr);
}

TEST_F(AudioTest, OneShotsOverlapWhilePlayRestarts) {
  GameObject& obj = Objects::Create("BtnAudioSource");
  auto* src = obj.AddComponent<AudioSource>();
  src->clip = AudioClip::find(assets::sound::Dig);
  AudioClipRef coin = AudioClip::find(assets::sound::Coin);

  src->PlayOneShot(coin);
  // Two frames are 0.033 s, so the first coin is still sounding when the second starts.
  frames(2);
  src->PlayOneShot(coin);
  EXPECT_EQ(voicesOf(*src, true), 2) << "one-shots overlap";

  src->Play();
  // Six frames are 0.1 s, enough to tell a restart at 0 from a voice that merely carried on.
  frames(6);
  float t1 = src->time();
  EXPECT_GT(t1, 0.05f);
  src->Play();  // restarts from the beginning
  EXPECT_EQ(voicesOf(*src, false), 1);
  EXPECT_EQ(src->time(), 0.0f);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(voicesOf(*src, true), 2) << "a restart leaves the one-shots sounding";

  EXPECT_EQ(audio->playCount("Coin"), 2);
  EXPECT_EQ(audio->playCount("Dig"), 2);
  // The entries are Coin, Coin, Dig, Dig in order of starting. Index 2 is therefore the first
  // Play, and the restart is logged as a play of its own.
  ASSERT_EQ(audio->journal().size(), 4u);
  EXPECT_EQ(audio->journal()[0].source, "BtnAudioSource");
  EXPECT_TRUE(audio->journal()[0].oneShot);
  EXPECT_FALSE(audio->journal()[2].oneShot);

  frames(60);  // every clip here is shorter than a second
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(AudioTest, DisabledSourcePlaysNothingAndDisablingStopsItsVoices) {
  GameObject& obj = Objects::Create("DigAudioSource");
  auto* src = obj.AddComponent<AudioSource>();
  src->clip = AudioClip::find(assets::sound::JetHiss);
  src->loop = true;
  src->Play();
  src->PlayOneShot(AudioClip::find(assets::sound::Pop));
  // 120 frames are 2 s, longer than any of the generated clips checked above, so the source can
  // still be playing only because it loops.
  frames(120);
  EXPECT_TRUE(src->isPlaying()) << "a loop keeps going";
  src->setEnabled(false);
  EXPECT_TRUE(audio->voices().empty());
  src->Play();
  src->PlayOneShot(AudioClip::find(assets::sound::Pop));
  // The two entries are the Play and the one-shot made while enabled. Refused calls add nothing to
  // the journal.
  EXPECT_EQ(audio->journal().size(), 2u) << "a disabled source does not play";
  src->setEnabled(true);
  // The component is enabled again but its object is hidden, and that alone must be enough to
  // refuse the play.
  obj.SetActive(false);
  src->Play();
  EXPECT_EQ(audio->journal().size(), 2u);
}

TEST_F(AudioTest, MutedPlayIsRecordedButSilentAndTheMixSumsVoices) {
  // From here voices move only through mix(), which lets the test know exactly which sample each
  // one has reached.
  audio->setMixerDriven(true);
  GameObject& obj = Objects::Create("Src");
  auto* src = obj.AddComponent<AudioSource>();
  AudioClipRef pop = AudioClip::find(assets::sound::Pop);
  std::vector<float> out(2 * 2048);

  // A muted one-shot still takes a voice and counts as a play; it just adds zeros to the mix.
  src->mute = true;
  src->PlayOneShot(pop);
  EXPECT_EQ(audio->playCount("Pop"), 1);
  audio->mix(out.data(), 2048, 2);
  for (float s : out) ASSERT_EQ(s, 0.0f);

  src->mute = false;
  src->PlayOneShot(pop);
  src->PlayOneShot(pop);
  std::vector<float> mono(2048);
  // The muted voice is 2048 frames in by now. The source is no longer muted, yet that voice must
  // stay silent, or it would add to the sum checked below.
  audio->mix(mono.data(), 2048, 1);
  // Two voices of the same clip started together sum to twice one voice (muted one adds nothing).
  size_t at = 1000;
  EXPECT_NEAR(mono[at], 2 * pop->samples[at], 1e-5);
  // Voices advance only as they are mixed.
  frames(120);
  EXPECT_EQ(audio->voices().size(), 3u);
  // This local hides the fixture's frames() from here on. Mixing one full clip length finishes the
  // three voices, since they have all been partly mixed already.
  size_t frames = pop->frames();
  std::vector<float> rest(frames * 2);
  audio->mix(rest.data(), frames, 2);
  EXPECT_TRUE(audio->voices().empty());
}

}  // namespace
}  // namespace tarn::kittest

#include <atomic>
#include <thread>

namespace tarn::kittest {
namespace {

TEST_F(AudioTest, TheMixerMayRunOnItsOwnThreadWhileTheGamePlays) {
  audio->setMixerDriven(true);
  auto* src = Objects::Create("Src").AddComponent<AudioSource>();
  src->clip = AudioClip::find(assets::sound::JetHiss);
  src->loop = true;
  AudioClipRef pop = AudioClip::find(assets::sound::Pop);
  // Both threads touch these two, so they are atomic; the sample buffer belongs to the mixer
  // thread alone.
  std::atomic<bool> stop{false};
  std::atomic<int> mixes{0};
  std::thread mixer([&] {
    std::vector<float> buf(2 * 256);
    while (!stop) {
      audio->mix(buf.data(), 256, 2);
      ++mixes;
    }
  });
  for (int i = 0; i < 300; ++i) {
    src->Play();
    src->PlayOneShot(pop);
    // Stops the source on every seventh step, so that voices are also removed while the other
    // thread may be mixing.
    if (i % 7 == 0) src->Stop();
    (void)src->isPlaying();
    (void)audio->voices();
    frames(1);
  }
  while (mixes < 10) std::this_thread::yield();
  // The wait above makes sure at least 10 mixes have run. The thread must be joined before the
  // test returns, because its lambda refers to locals here and destroying a joinable std::thread
  // ends the program.
  stop = true;
  mixer.join();
  EXPECT_EQ(audio->playCount("Pop"), 300);
}

}  // namespace
}  // namespace tarn::kittest
