// Damaged files: every truncation, every flipped bit, garbage and well-checksummed nonsense are
// each reported in one line, kept aside as ".corrupt", and the previous generation is loaded.
#include "tests/prefs/pref_test_support.h"

namespace tarn::test {
namespace {

// Builds damaged preference files in a temporary folder, opens a PrefStore on them and checks what
// it loads, logs and leaves on disk. The fixture first flushes twice, so that a main file and its
// previous generation exist with different values. The sweeps over truncations, bit flips and
// malformed payloads share one helper that damages the main file, checks the recovery and restores
// the folder for the next round. The later tests arrange cases that helper cannot cover: no usable
// previous generation, a missing main file, repeated damage, and a rename that fails.
void putU32(std::string& out, uint32_t v) {
  // Lowest byte first whatever the host's byte order: 4000 (0xFA0) becomes A0 0F 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
// The announced key length is passed apart from the key so that a case can make it lie. The layout
// is one type byte, four length bytes, the key, then four value bytes.
std::string entry(uint8_t type, std::string_view key, uint32_t value, uint32_t keyLength) {
  std::string out(1, static_cast<char>(type));
  putU32(out, keyLength);
  out.append(key);
  putU32(out, value);
  return out;
}
// The honest form, whose length matches the key; entry(1, "A", 1) is 1 + 4 + 1 + 4 = 10 bytes.
std::string entry(uint8_t type, std::string_view key, uint32_t value) {
  return entry(type, key, value, static_cast<uint32_t>(key.size()));
}
// The count is not derived from the entries, so a case can announce more or fewer than it
// supplies.
std::string payload(uint32_t count, const std::string& entries) {
  std::string out;
  putU32(out, count);
  return out + entries;
}

// A main file of generation 2 over a previous generation 1 with other values.
struct PrefDamage : ::testing::Test {
  TempDir dir;
  fs::path file = dir / "prefs.bin";
  fs::path prev = dir / "prefs.bin.prev";
  fs::path corrupt = dir / "prefs.bin.corrupt";
  PrefSnapshot older;
  PrefSnapshot newer;
  std::string goodMain;
  std::string goodPrev;

  void SetUp() override {
    PrefStore store(file);
    store.setInt("DigCoins", 100);
    store.setInt("OpenGame", 1);
    store.setFloat("DigEnergy", 25.5f);
    ASSERT_TRUE(store.flush());
    older = store.snapshot();
    // The second flush turns the first file into the ".prev" one. Because DigCoins goes from 100
    // to 60 and ShowelValue is new, a test can tell which generation was loaded.
    store.setInt("DigCoins", 60);
    store.setFloat("ShowelValue", 1.0f);
    ASSERT_TRUE(store.flush());
    newer = store.snapshot();
    goodMain = readBytes(file);
    goodPrev = readBytes(prev);
    ASSERT_EQ(pref_format::decode(goodMain).generation, 2u);
  }

  // Loads a damaged main file and checks the whole recovery; leaves the folder as it was.
  void expectRecovery(const std::string& damaged, const std::string& expectedReason = "") {
    // Relies on the ".prev" file from SetUp being intact and on no ".corrupt" file being there
    // yet.
    writeBytes(file, damaged);
    LogLines log;
    {
      PrefStore store(file, log.sink());
      EXPECT_TRUE(sameSnapshot(store.snapshot(), older));
      EXPECT_EQ(store.generation(), 1u);
    }
    ASSERT_EQ(log.lines.size(), 1u) << log.all();
    EXPECT_EQ(log.lines[0].level, PrefLogLevel::Warning);
    const std::string& line = log.lines[0].text;
    EXPECT_NE(line.find("is damaged ("), std::string::npos) << line;
    EXPECT_NE(line.find(expectedReason), std::string::npos) << line;
    EXPECT_NE(line.find("kept it as \"" + corrupt.string() + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("loaded the previous generation"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Loading moves the damaged file away and writes no replacement; the main name stays free
    // until a flush.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readBytes(corrupt), damaged);
    EXPECT_EQ(readBytes(prev), goodPrev);
    // Without this removal the next round's damaged file would get a numbered name instead of
    // ".corrupt". A failed ASSERT above skips this clean-up, which is why callers stop on a fatal
    // failure.
    fs::remove(corrupt);
    writeBytes(file, goodMain);
  }
};

TEST_F(PrefDamage, TruncatedAtEveryByte) {
  // Runs from an empty file to one byte short; the full length is left out because that file is
  // valid.
  for (size_t length = 0; length < goodMain.size(); ++length) {
    SCOPED_TRACE(length);
    expectRecovery(goodMain.substr(0, length));
    if (HasFatalFailure()) return;
  }
}

TEST_F(PrefDamage, EveryFlippedBit) {
  for (size_t byte = 0; byte < goodMain.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(testing::Message() << "byte " << byte << " bit " << bit);
      std::string damaged = goodMain;
      damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
      // No reason is given, since the check that trips depends on which field the flipped bit lies
      // in.
      expectRecovery(damaged);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(PrefDamage, GarbageAndWrongStructure) {
  // The fixed seed gives the same noise on every run, so the expected reason stays stable.
  std::mt19937 rng(7);
  std::string noise(700, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string hugeLength = goodMain;
  // Bytes 20 to 23 of the header hold the announced payload length; all ones reads as 4294967295.
  hugeLength[20] = hugeLength[21] = hugeLength[22] = hugeLength[23] = '\xFF';
  using pref_format::frame;
  // The framed cases carry a proper header around a bad payload, so decoding gets as far as the
  // structure checks. Type 1 is an int and type 2 a float, and entries are numbered from 0. "count
  // too high" also shows that an int and a float may share the key "A": the complaint is about the
  // absent entry 2, not a duplicate. In "value cut" the 17-byte entry is cut to 11 bytes, six
  // bytes into its key.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"text", "DigCoins=100\n", "too short"},
      {"noise", noise, "wrong magic"},
      {"zeros", std::string(64, '\0'), "wrong magic"},
      {"extra byte", goodMain + "x", "the header announces"},
      {"huge length", hugeLength, "the header announces 4294967295"},
      {"newer version", frame(payload(0, ""), 3, 2), "unsupported format version 2"},
      {"no entry count", frame("", 3), "entry count is missing"},
      {"unknown type", frame(payload(1, entry(3, "DigCoins", 1)), 3), "entry 0: unknown value type 3"},
      {"type zero", frame(payload(2, entry(1, "A", 1) + entry(0, "B", 1)), 3), "entry 1: unknown value type 0"},
      {"key past end", frame(payload(1, entry(1, "DigCoins", 1, 4000)), 3), "key length 4000 runs past"},
      {"key length overflow", frame(payload(1, entry(2, "DigCoins", 1, 0xFFFFFFFFu)), 3), "key length 4294967295"},
      {"value cut", frame(payload(1, entry(1, "DigCoins", 1).substr(0, 11)), 3), "runs past the end"},
      {"count too high", frame(payload(3, entry(1, "A", 1) + entry(2, "A", 1)), 3), "entry 2: runs past"},
      {"count too low", frame(payload(1, entry(1, "A", 1) + entry(2, "A", 1)), 3), "unexpected bytes"},
      {"same int twice", frame(payload(2, entry(1, "A", 1) + entry(1, "A", 2)), 3), "entry 1: the same key"},
      {"same float twice", frame(payload(2, entry(2, "A", 1) + entry(2, "A", 2)), 3), "the same key appears twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRecovery(c.bytes, c.reason);
    if (HasFatalFailure()) return;
  }
}

TEST_F(PrefDamage, AFolderAtTheFileIsNotDamageAndIsNeverReplaced) {
  fs::remove(file);
  fs::create_directory(file);  // something that exists under the name but cannot be read
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(sameSnapshot(store.snapshot(), older));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].text.find("cannot be read (not a regular file), so it is left as it is"), std::string::npos)
      << log.lines[0].text;
  EXPECT_NE(log.lines[0].text.find("will not be saved in this session"), std::string::npos) << log.lines[0].text;
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_FALSE(fs::exists(corrupt));
  store.setInt("DigCoins", 1);
  EXPECT_FALSE(store.flush());
  EXPECT_TRUE(store.savingHeld());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(readBytes(prev), goodPrev);
  EXPECT_EQ(log.lines.size(), 1u) << log.all();
}

TEST_F(PrefDamage, RecoveredStoreSavesOnTopOfThePreviousGeneration) {
  writeBytes(file, goodMain.substr(0, 30));
  PrefStore store(file);
  // Starts from the older 100, not the damaged file's 60, hence the 105 below.
  store.setInt("DigCoins", store.getInt("DigCoins") + 5);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(readBytes(prev), goodPrev);  // the only good older generation is not replaced
  EXPECT_EQ(readBytes(corrupt), goodMain.substr(0, 30));
  PrefStore again(file);
  EXPECT_EQ(again.getInt("DigCoins"), 105);
  // ShowelValue was first saved in generation 2, so the recovered store lacks it and returns the
  // default.
  EXPECT_EQ(again.getFloat("ShowelValue"), 0.0f);
}

TEST_F(PrefDamage, EarlierDamagedFilesAreNeverOverwritten) {
  // Nothing is flushed between rounds, so each one falls back to the same previous generation.
  for (int round = 0; round < 3; ++round) {
    writeBytes(file, "damage " + std::to_string(round));
    PrefStore store(file);
    EXPECT_TRUE(sameSnapshot(store.snapshot(), older));
  }
  EXPECT_EQ(readBytes(corrupt), "damage 0");
  EXPECT_EQ(readBytes(dir / "prefs.bin.corrupt.2"), "damage 1");
  EXPECT_EQ(readBytes(dir / "prefs.bin.corrupt.3"), "damage 2");
}

TEST_F(PrefDamage, BothGenerationsDamagedStartsEmpty) {
  writeBytes(file, goodMain.substr(0, goodMain.size() - 1));
  std::string badPrev = goodPrev;
  // One flipped bit keeps the file's length intact, so the checksum is what catches it.
  badPrev[40] ^= 0x10;
  writeBytes(prev, badPrev);
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(store.snapshot().ints.empty());
  EXPECT_TRUE(store.snapshot().floats.empty());
  // Both failures share a single line, raised to Error because no progress could be loaded.
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_EQ(log.lines[0].level, PrefLogLevel::Error);
  EXPECT_NE(log.lines[0].text.find("damaged too (checksum mismatch)"), std::string::npos) << log.lines[0].text;
  EXPECT_NE(log.lines[0].text.find("starting with empty progress"), std::string::npos);
  EXPECT_EQ(readBytes(corrupt), goodMain.substr(0, goodMain.size() - 1));
  EXPECT_EQ(readBytes(dir / "prefs.bin.prev.corrupt"), badPrev);

  // Saving starts again from generation 1 and leaves both damaged files alone.
  store.setInt("ConsentAd", 1);
  ASSERT_TRUE(store.flush());
  store.setInt("OpenGame", 1);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(readBytes(dir / "prefs.bin.prev.corrupt"), badPrev);
  EXPECT_EQ(PrefStore(file).getInt("OpenGame"), 1);
  // Two flushes from an empty store count 1, then 2; the damaged files' numbers are not carried
  // on.
  EXPECT_EQ(PrefStore(file).generation(), 2u);
}

TEST_F(PrefDamage, DamagedWithoutPreviousGenerationStartsEmpty) {
  fs::remove(prev);
  writeBytes(file, "garbage");
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(store.snapshot().ints.empty());
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_EQ(log.lines[0].level, PrefLogLevel::Error);
  EXPECT_NE(log.lines[0].text.find("no previous generation, starting with empty progress"), std::string::npos);
  EXPECT_EQ(readBytes(corrupt), "garbage");
}

TEST_F(PrefDamage, MissingFileFallsBackToThePreviousGeneration) {
  fs::remove(file);
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(sameSnapshot(store.snapshot(), older));
  ASSERT_EQ(log.lines.size(), 1u);
  // Only a Warning, as the older progress was still loaded; there is no main file to set aside.
  EXPECT_EQ(log.lines[0].level, PrefLogLevel::Warning);
  EXPECT_NE(log.lines[0].text.find("is missing; loaded the previous generation"), std::string::npos);
}

TEST_F(PrefDamage, MissingFileAndDamagedPreviousStartsEmpty) {
  fs::remove(file);
  writeBytes(prev, goodPrev.substr(0, 10));
  LogLines log;
  PrefStore store(file, log.sink());
  EXPECT_TRUE(store.snapshot().ints.empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, PrefLogLevel::Error);
  EXPECT_NE(log.lines[0].text.find("starting with empty progress"), std::string::npos);
  EXPECT_EQ(readBytes(dir / "prefs.bin.prev.corrupt"), goodPrev.substr(0, 10));
}

TEST_F(PrefDamage, DamagedFileThatCannotBeMovedAsideIsNotOverwritten) {
  auto faulty = std::make_shared<FaultyFileSystem>();
  // Renames fail while reading still works, so the previous generation loads but the damaged file
  // stays under the main name.
  faulty->failing = {FsOp::Rename};
  writeBytes(file, "garbage");
  LogLines log;
  PrefStore store(file, log.sink(), faulty);
  EXPECT_TRUE(sameSnapshot(store.snapshot(), older));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].text.find("could not move it aside"), std::string::npos) << log.lines[0].text;

  store.setInt("DigCoins", 7);
  // Saving is refused while the damaged file cannot be moved, as writing would destroy its only
  // copy.
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(readBytes(file), "garbage");
  EXPECT_EQ(readBytes(prev), goodPrev);

  faulty->reset();
  // The store kept the unsaved 7 in memory; this flush first retries the move, then writes.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(readBytes(corrupt), "garbage");
  EXPECT_EQ(readBytes(prev), goodPrev);
  EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 7);
  ASSERT_EQ(log.lines.size(), 4u) << log.all();  // cannot save, moved aside, works again
}

}  // namespace
}  // namespace tarn::test
