// What the game relies on: reads, writes, name spaces, exact floats, values that survive a save
// and a new process, and flushing at the end of frames without flooding the disk.
#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/prefs/pref_test_support.h"

namespace tarn::test {
namespace {

TEST(PrefStore, MissingKeysReadZero) {
  PrefStore store;
  EXPECT_EQ(store.getInt("DigCoins"), 0);
  // Compared by bits because -0.0f == 0.0f holds, so EXPECT_EQ would also accept a minus zero for
  // a missing key.
  EXPECT_TRUE(sameBits(store.getFloat("DigEnergy"), 0.0f));
  EXPECT_EQ(store.getInt(""), 0);
  // Looking up absent keys must leave the store clean; a read that inserted a zero entry would
  // cause a pointless save.
  EXPECT_FALSE(store.dirty());
}

TEST(PrefStore, ReadRightAfterWriteReturnsIt) {
  PrefStore store;
  store.setInt("DigCoins", 100);
  EXPECT_EQ(store.getInt("DigCoins"), 100);
  store.setInt("DigCoins", store.getInt("DigCoins") - 250);  // no lower bound
  EXPECT_EQ(store.getInt("DigCoins"), -150);
  store.setFloat("DigEnergy", 0.5f);
  EXPECT_EQ(store.getFloat("DigEnergy"), 0.5f);
  store.setInt("Extreme", std::numeric_limits<int32_t>::min());
  EXPECT_EQ(store.getInt("Extreme"), std::numeric_limits<int32_t>::min());
}

TEST(PrefStore, IntegersAndFloatsAreSeparateNameSpaces) {
  PrefStore store;
  store.setFloat("DigGems", 3.0f);
  // The stored 3.0f is not converted to 3: reading a key through the other type behaves as if the
  // key were missing.
  EXPECT_EQ(store.getInt("DigGems"), 0);
  store.setInt("CanDig", 1);
  EXPECT_TRUE(sameBits(store.getFloat("CanDig"), 0.0f));
  store.setInt("X", 7);
  store.setFloat("X", 2.5f);
  EXPECT_EQ(store.getInt("X"), 7);
  EXPECT_EQ(store.getFloat("X"), 2.5f);
}

TEST(PrefStore, KeysAreExactStrings) {
  PrefStore store;
  const struct {
    const char* key;
    int32_t value;
  } keys[] = {{"PlayerShowel", 3},  {"PlayerShowel0", 1}, {"PlayerShowel3", 1}, {"playershowel", 9},
              {"Start", 11},        {"StartCut", 12},     {"StartPanel", 13},   {"FirtsGrab", 14},
              {"FirstGrab", 15},    {"lookPanel", 16},    {"movePanel", 17},    {"PlayerDig", 18},
              {"PlayerDig12", 19},  {"PlayerDig1", 20},   {"", 21},             {"with space ", 22}};
  // All keys are written before the first is checked, so two keys that were folded together show
  // up as a wrong value. Ignoring case, for instance, would let "playershowel" overwrite the 3 of
  // "PlayerShowel" with 9.
  for (const auto& k : keys) store.setInt(k.key, k.value);
  for (const auto& k : keys) EXPECT_EQ(store.getInt(k.key), k.value) << k.key;
  EXPECT_EQ(store.getInt("PlayerShowel1"), 0);
  EXPECT_EQ(store.getInt("PLAYERSHOWEL"), 0);
  // Sixteen entries, the empty key included: none merged, and the two failed lookups above added
  // nothing.
  EXPECT_EQ(store.snapshot().ints.size(), std::size(keys));
}

TEST(PrefStore, KeysWithAnyBytesSurviveASave) {
  TempDir dir;
  // The explicit length keeps the zero byte and the b. Built from the literal alone, the string
  // would end at the zero byte and become "a", the same key as the one set to 2 below.
  const std::string nul("a\0b", 3);
  const std::string sep = "key\n=1;other";
  const std::string big(5000, 'k');
  {
    PrefStore store(dir / "prefs.bin");
    store.setInt(nul, 1);
    store.setInt("a", 2);
    store.setInt(sep, 3);
    store.setFloat(big, 4.0f);
    ASSERT_TRUE(store.flush());
  }
  PrefStore again(dir / "prefs.bin");
  EXPECT_EQ(again.getInt(nul), 1);
  EXPECT_EQ(again.getInt("a"), 2);
  EXPECT_EQ(again.getInt(sep), 3);
  // A text format splitting at the newline or the equals sign would have produced this key out of
  // the longer one.
  EXPECT_EQ(again.getInt("key"), 0);
  EXPECT_EQ(again.getFloat(big), 4.0f);
  // Three and not four, since the 5000-byte key was stored as a float and lives in the other map.
  EXPECT_EQ(again.snapshot().ints.size(), 3u);
}

const uint32_t kAwkwardFloatBits[] = {
    0x00000000u,  // +0
    0x80000000u,  // -0
    0x00000001u,  // smallest denormal (1e-45)
    0x807FFFFFu,  // largest negative denormal
    0x7F7FFFFFu,  // FLT_MAX
    0xFF7FFFFFu,  // -FLT_MAX
    0x00800000u,  // FLT_MIN
    0x7F800000u,  // +inf
    0xFF800000u,  // -inf
    0x7FC00000u,  // quiet NaN
    0x7FC12345u,  // quiet NaN with payload
    0xFFFFFFFFu,  // negative NaN, all payload bits
    0x7F800001u,  // signalling NaN
    0x3DCCCCCDu,  // 0.1f
};

TEST(PrefStore, FloatsComeBackBitForBitThroughASave) {
  TempDir dir;
  static_assert(std::bit_cast<uint32_t>(FLT_MAX) == 0x7F7FFFFFu);
  // The literal rounds to the nearest representable value, the smallest denormal, about 1.4e-45; a
  // build that flushes denormals to zero would give 0 here.
  EXPECT_EQ(std::bit_cast<uint32_t>(1e-45f), 0x00000001u);
  {
    PrefStore store(dir / "prefs.bin");
    for (uint32_t bits : kAwkwardFloatBits) {
      // The key is the pattern in decimal, such as F2147483648 for -0, so each pattern has its own
      // entry. The value itself could not tell them apart, as the NaNs all print alike.
      store.setFloat("F" + std::to_string(bits), std::bit_cast<float>(bits));
      // Checked in memory before the save, so that a failure here points at the setter or getter
      // and one after the reload at the file. Bits are compared because a NaN never equals itself.
      EXPECT_EQ(std::bit_cast<uint32_t>(store.getFloat("F" + std::to_string(bits))), bits);
    }
    ASSERT_TRUE(store.flush());
  }
  PrefStore again(dir / "prefs.bin");
  for (uint32_t bits : kAwkwardFloatBits)
    EXPECT_EQ(std::bit_cast<uint32_t>(again.getFloat("F" + std::to_string(bits))), bits) << std::hex << bits;
}

TEST(PrefStore, WritingMinusZeroOverPlusZeroIsAChange) {
  PrefStore store;
  store.setFloat("DigEnergy", 0.0f);
  // Flushing clears the dirty flag, so the flag seen after the next write can only come from the
  // change of sign.
  ASSERT_TRUE(store.flush());
  // A change test using == would find the two zeros equal and drop this write, leaving the old
  // sign in place.
  store.setFloat("DigEnergy", -0.0f);
  EXPECT_TRUE(store.dirty());
  EXPECT_TRUE(std::signbit(store.getFloat("DigEnergy")));
}

TEST(PrefStore, SavesAndLoadsEveryKindOfValue) {
  TempDir dir;
  const fs::path file = dir / "nested" / "folder" / "prefs.bin";  // folders are created on demand
  PrefSnapshot written;
  {
    PrefStore store(file);
    EXPECT_EQ(store.generation(), 0u);
    store.setInt("DigCoins", 100);
    store.setInt("OpenGame", 1);
    store.setInt("ReduceCoins", -5);
    store.setFloat("DigEnergy", 37.25f);
    // Same name as the integer above, so the file has to keep the two kinds apart as well.
    store.setFloat("DigCoins", 1.5f);
    EXPECT_FALSE(fs::exists(file));  // nothing touches the disk before a flush
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(store.generation(), 1u);
    written = store.snapshot();
  }
  PrefStore again(file);
  // Floats are compared by bits and integers by value, over whole maps, so an extra or lost key
  // fails too.
  EXPECT_TRUE(sameSnapshot(again.snapshot(), written));
  EXPECT_EQ(again.generation(), 1u);
  EXPECT_FALSE(again.dirty());
  EXPECT_EQ(namesContaining(dir / "nested" / "folder", ".tmp"), std::vector<std::string>{});
}

TEST(PrefStore, KeepsThePreviousGenerationBesideTheFile) {
  TempDir dir;
  const fs::path file = dir / "prefs.bin";
  PrefStore store(file);
  store.setInt("DigCoins", 1);
  ASSERT_TRUE(store.flush());
  // The first flush finds no earlier file to keep, so the previous generation appears only from
  // the second flush on.
  EXPECT_FALSE(fs::exists(store.previousFile()));
  const std::string first = readBytes(file);
  store.setInt("DigCoins", 2);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(readBytes(store.previousFile()), first);
  store.setInt("DigCoins", 3);
  ASSERT_TRUE(store.flush());
  const auto prev = pref_format::decode(readBytes(store.previousFile()));
  ASSERT_TRUE(prev.snapshot);
  // After three flushes the main file is generation 3 and the one beside it generation 2, holding
  // the value 2; generation 1 has been replaced.
  EXPECT_EQ(prev.generation, 2u);
  EXPECT_EQ(prev.snapshot->ints.at("DigCoins"), 2);
  EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 3);
}

TEST(PrefStore, FirstRunWithoutAFileIsQuiet) {
  TempDir dir;
  LogLines log;
  PrefStore store(dir / "missing" / "prefs.bin", log.sink());
  EXPECT_TRUE(log.lines.empty()) << log.all();
  EXPECT_TRUE(store.snapshot().ints.empty());
  // A clean store reports success without starting a save, which is why even the missing folder is
  // not created.
  EXPECT_TRUE(store.flush());  // nothing written yet: nothing to do
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(PrefStore, ValuesSurviveARestartOfTheProcess) {
  TempDir dir;
  const fs::path file = dir / "prefs.bin";
  // Values after f: are the float's bits in hex, so NaN payloads and minus zero pass through the
  // command line unchanged: 42280000 is 1.3125 * 2^5 = 42.0f, as checked below.
  const int status = runProcess({childPath(), "set", file.string(), "i:DigCoins=100", "i:OpenGame=1",
                                 "i:PlayerShowel0=1", "i:Rating=-3", "f:DigEnergy=42280000", "f:JetSpeed=7fc0beef",
                                 "f:DigSize=80000000"});
  ASSERT_TRUE(exitedWith(status, 0)) << status;
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(log.lines.empty()) << log.all();
  EXPECT_EQ(store.getInt("DigCoins"), 100);
  EXPECT_EQ(store.getInt("OpenGame"), 1);
  EXPECT_EQ(store.getInt("PlayerShowel0"), 1);
  EXPECT_EQ(store.getInt("PlayerShowel"), 0);
  EXPECT_EQ(store.getInt("Rating"), -3);
  EXPECT_EQ(store.getFloat("DigEnergy"), 42.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(store.getFloat("JetSpeed")), 0x7fc0beefu);
  EXPECT_EQ(std::bit_cast<uint32_t>(store.getFloat("DigSize")), 0x80000000u);

  // And the other way round: this process writes, a child adds to it.
  store.setInt("GameTut", 1);
  ASSERT_TRUE(store.flush());
  ASSERT_TRUE(exitedWith(runProcess({childPath(), "set", file.string(), "i:DigCoins=90"}), 0));
  PrefStore third(file);
  EXPECT_EQ(third.getInt("GameTut"), 1);
  EXPECT_EQ(third.getInt("DigCoins"), 90);
  // One flush per process so far: the first child made generation 1, this process 2 and the second
  // child 3, so the count carries on from the loaded file.
  EXPECT_EQ(third.generation(), 3u);
}

// Counts flushes by the temporary files created.
struct PrefStoreThrottle : ::testing::Test {
  // Declaration order matters: the store's initialiser uses the folder and the file system, so
  // both must be constructed before it.
  TempDir dir;
  std::shared_ptr<FaultyFileSystem> fsys = std::make_shared<FaultyFileSystem>();
  PrefStore store{dir / "prefs.bin", {}, fsys};
  int flushes() const { return fsys->count(FsOp::CreateFile); }
};

TEST_F(PrefStoreThrottle, ASingleWriteIsFlushedAtTheEndOfItsFrame) {
  store.endOfFrame(0.0);
  store.endOfFrame(0.016);
  EXPECT_EQ(flushes(), 0);  // no writes, no disk traffic
  store.setInt("FirtsGrab", 1);
  store.endOfFrame(0.033);
  EXPECT_EQ(flushes(), 1);
  EXPECT_FALSE(store.dirty());
  // Read through a separate store with its own file system, so this load cannot disturb the
  // operations being counted.
  EXPECT_EQ(PrefStore(dir / "prefs.bin").getInt("FirtsGrab"), 1);
  // A lone write a while later goes out in its own frame too.
  store.setInt("FirtsSell", 1);
  store.endOfFrame(5.0);
  EXPECT_EQ(flushes(), 2);
  // Writing an unchanged value is not a change.
  store.setInt("FirtsSell", 1);
  EXPECT_FALSE(store.dirty());
}

TEST_F(PrefStoreThrottle, WritesInEveryFrameFlushAFewTimesASecond) {
  const double frame = 1.0 / 60.0;
  int i = 0;
  for (; i < 180; ++i) {  // three seconds of digging, energy changes every frame
    store.setFloat("DigEnergy", 100.0f - static_cast<float>(i));
    store.endOfFrame(i * frame);
  }
  // The frames span just under three seconds, so these bounds allow roughly one flush every
  // quarter of a second instead of 180.
  EXPECT_GE(flushes(), 10);
  EXPECT_LE(flushes(), 13);
  // The last write reaches the disk within the interval after the writes stop.
  for (int quiet = 0; quiet < 20; ++quiet, ++i) store.endOfFrame(i * frame);
  // The counter i ran on through the quiet frames, so the clock moved from 3.0 to about 3.3
  // seconds without stepping back, long enough for the held-back write to go out.
  EXPECT_FALSE(store.dirty());
  // The last write was at i = 179, giving -79; whole numbers this small are exact in a float, so
  // plain equality is enough.
  EXPECT_EQ(PrefStore(dir / "prefs.bin").getFloat("DigEnergy"), 100.0f - 179.0f);
}

TEST_F(PrefStoreThrottle, FlushAtQuitIgnoresTheInterval) {
  store.setInt("StartCut", 1);
  store.endOfFrame(1.0);
  store.setInt("lookPanel", 1);
  // Only 10 ms after the flush at 1.0, so the write is held back and the store stays dirty until
  // the explicit flush.
  store.endOfFrame(1.01);
  EXPECT_TRUE(store.dirty());
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(PrefStore(dir / "prefs.bin").getInt("lookPanel"), 1);
}

TEST(PrefStore, InMemoryStoreNeverTouchesTheDisk) {
  PrefStore store;
  store.setInt("ConsentAd", 1);
  EXPECT_TRUE(store.dirty());
  store.endOfFrame(0.0);
  // Without a file the end of a frame still clears the flag, so callers see the same states as
  // with a store on disk.
  EXPECT_FALSE(store.dirty());
  EXPECT_TRUE(store.flush());
  EXPECT_TRUE(store.file().empty());
  EXPECT_EQ(store.getInt("ConsentAd"), 1);
}

}  // namespace
}  // namespace tarn::test
