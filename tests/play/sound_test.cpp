// The feedback operations: which clip plays on which source, and how many vibrations follow.
#include "tests/play/play_fixture.h"

namespace tarn::test {
namespace {

class Sounds : public PlayTest {};

// One row for each operation, called by its name. The vibrations are those that this single call
// adds.
struct SoundCase {
  const char* op;
  const char* clip;  // nullptr: no sound
  int vibrations;
};
const SoundCase kSoundCases[] = {
    {"PopUpAndVibrate", "Pop", 1},   {"PopBackAndVibrate", "PopBack", 1}, {"AlertAndVibrate", "Alert", 1},
    {"ThrowAndVibrate", "Throw", 1}, {"JumpFxAndVibrate", "Jump", 1},     {"DigFxAndVibrate", "Dig", 1},
    {"ItemGrabSound", "Grab", 2},    {"PlayPopSound", "Pop", 0},          {"ReduceCoinsSound", "Charge", 0},
    {"Vibrate", nullptr, 1},
};

TEST_F(Sounds, EachOperationPlaysItsClipAndVibrates) {
  start();
  for (const auto& c : kSoundCases) {
    SCOPED_TRACE(c.op);
    // Plays and vibrations add up over the whole table, so each row compares against the counts
    // taken just before its call.
    size_t playsBefore = soundPlays();
    int vibBefore = vibrations();
    ASSERT_TRUE(gm().call(c.op));
    EXPECT_EQ(vibrations() - vibBefore, c.vibrations);
    if (!c.clip) {
      EXPECT_EQ(soundPlays(), playsBefore);
      continue;
    }
    ASSERT_EQ(soundPlays(), playsBefore + 1);
    // The last record belongs to this call, because the check above stops the test unless exactly
    // one was added.
    const PlayRecord& r = AudioSystem::current()->journal().back();
    EXPECT_EQ(r.clip, c.clip);
    // Digging has a source of its own and is not a one-shot. The other sounds share the button
    // source as one-shots.
    bool dig = std::string(c.op) == "DigFxAndVibrate";
    EXPECT_EQ(r.source, dig ? "DigAudioSource" : "BtnAudioSource");
    EXPECT_EQ(r.oneShot, !dig);
  }
}

// Two one-shots on the button source give two voices at once. The dig source has a single playing
// position instead, which the second call sets back to 0.
TEST_F(Sounds, OneShotsOverlapWhileTheDigSoundRestarts) {
  start();
  gm().PopUpAndVibrate();
  gm().AlertAndVibrate();
  auto* btn = obj("BtnAudioSource").GetComponent<AudioSource>();
  int btnVoices = 0;
  for (const auto& v : AudioSystem::current()->voices())
    if (v.sourceIndex == btn->slotIndex()) ++btnVoices;
  EXPECT_EQ(btnVoices, 2);

  auto* dig = obj("DigAudioSource").GetComponent<AudioSource>();
  gm().DigFxAndVibrate();
  run(0.05);
  EXPECT_GT(dig->time(), 0);
  gm().DigFxAndVibrate();
  EXPECT_FLOAT_EQ(dig->time(), 0);
  EXPECT_TRUE(dig->isPlaying());
}

// The key works against its name: 1 means silence. Only the sound depends on it, so the vibration
// counts are those of the normal table.
TEST_F(Sounds, NoSoundWhileCanPlaySoundsIsSetButTheVibrationsStay) {
  start();
  PlayerPrefs::SetInt("CanPlaySounds", 1);
  for (const auto& c : kSoundCases) {
    SCOPED_TRACE(c.op);
    int vibBefore = vibrations();
    ASSERT_TRUE(gm().call(c.op));
    EXPECT_EQ(vibrations() - vibBefore, c.vibrations);
  }
  EXPECT_EQ(soundPlays(), 0u);
}

}  // namespace
}  // namespace tarn::test
