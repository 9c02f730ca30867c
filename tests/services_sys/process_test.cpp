// Starting the URL handler and other helpers: one argument per argument, never a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "services/system/process_starter.h"
#include "services/system/url_opener.h"
#include "test_support.h"

namespace tarn::sys {
namespace {

using test::eventually;
using test::LogCapture;
using test::readFile;
using test::TempDir;

// Checks that an address or a helper's argument reaches the started program as one unchanged
// argument. Some tests use a starter that only records; the others spawn real processes and watch
// files, the log and running() for the effect. Starting does not wait for the child, so the
// results of real children are polled with eventually. The address built here mixes quotes, spaces
// and separators with commands that would create the marker file if a shell ran them, so a missing
// marker shows that none did.
std::string nastyAddress(const std::filesystem::path& marker) {
  return "https://example.com/a b?q=\"x\"&y='z'; touch " + marker.string() + " ; $(touch " +
         marker.string() + ") `touch " + marker.string() + "` | cat > /dev/null";
}

TEST(UrlOpener, NastyAddressIsOneArgument) {
  RecordingProcessStarter starter;
  LogCapture log;
  SystemUrlOpener opener(starter, log.sink());
  std::string url = nastyAddress("/tmp/never");
  opener.openURL(url);
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv, (std::vector<std::string>{"xdg-open", url}));
  // No input at all is different from an empty text: the optional itself must be empty.
  EXPECT_FALSE(starter.calls[0].stdinText.has_value());
  EXPECT_EQ(log.size(), 0u);
}

// The real spawn path, with a stand-in handler that writes down what it was given.
TEST(UrlOpener, RealHandlerGetsTheAddressIntactAndNoShellRunsIt) {
  TempDir dir;
  auto handler = dir.path / "fake-opener";
  auto out = dir.path / "args";
  auto marker = dir.path / "pwned";
  {
    // The inner block closes the stream before the script is started. An open stream could leave
    // text unwritten, and Linux refuses to execute a file that is still open for writing.
    std::ofstream script(handler);
    // The script writes the number of its arguments and then the first one to a temporary file,
    // and renames that at the end. Once the final name exists its content is complete, so the test
    // can read it at once.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" << out.string() << ".tmp'\n"
           << "printf '%s' \"$1\" >> '" << out.string() << ".tmp'\n"
           << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  ::chmod(handler.c_str(), 0755);

  LogCapture log;
  SpawnProcessStarter starter(log.sink());
  SystemUrlOpener opener(starter, log.sink(), handler.string());
  std::string url = nastyAddress(marker);
  opener.openURL(url);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(readFile(out), "1\n" + url);
  // Waiting for the child to finish first gives the marker check its meaning, as nothing is left
  // running that could still create the file.
  EXPECT_TRUE(eventually([&] { return starter.running() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(log.size(), 0u);
}

TEST(UrlOpener, EmptyAddressIsIgnoredWithALogLine) {
  RecordingProcessStarter starter;
  LogCapture log;
  SystemUrlOpener opener(starter, log.sink());
  opener.openURL("");
  EXPECT_TRUE(starter.calls.empty());
  EXPECT_EQ(log.count("OpenURL: empty address"), 1u);

  // The recording opener applies the same rule: it logs the empty address and does not keep it.
  // Both openers write to one log, hence the count of 2 below.
  RecordingUrlOpener recording(log.sink());
  recording.openURL("");
  recording.openURL("https://example.com/privacy");
  EXPECT_EQ(recording.opened(), std::vector<std::string>{"https://example.com/privacy"});
  EXPECT_EQ(log.count("OpenURL: empty address"), 2u);
}

TEST(UrlOpener, MissingHandlerLogsOneLine) {
  LogCapture log;
  SpawnProcessStarter starter(log.sink());
  SystemUrlOpener opener(starter, log.sink(), "tarnwick-no-such-opener");
  opener.openURL("https://example.com/");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.count("OpenURL: cannot start tarnwick-no-such-opener"), 1u);
  EXPECT_EQ(log.notices("OpenURL: cannot start"), 1u) << "a link or mail that opens nothing is said on screen";
  EXPECT_EQ(starter.running(), 0u);
}

TEST(UrlOpener, AddressWithANulByteIsRefusedNotCut) {
  LogCapture log;
  SpawnProcessStarter starter(log.sink());
  SystemUrlOpener opener(starter, log.sink(), "true");
  // The explicit length is needed because a plain C string would end at the NUL: 18 characters,
  // the NUL and 18 more make 37.
  opener.openURL(std::string("https://a.example/\0https://b.example/", 37));
  EXPECT_EQ(log.count("an argument contains a NUL byte"), 1u);
  EXPECT_EQ(starter.running(), 0u);
}

TEST(ProcessStarter, FeedsStandardInputWithoutBlocking) {
  TempDir dir;
  auto out = dir.path / "copied";
  std::string text = "Check \"this\"\n$(not run) & `neither`\n";
  text += std::string(300000, 'x');  // more than a socket buffer holds at once
  SpawnProcessStarter starter;
  // The word after the script becomes $0 and the path $1. The rename happens only after cat has
  // seen the end of its input, so the file appears only if the starter also closes the pipe.
  auto result = starter.start(
      {"sh", "-c", "cat > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", "sh", out.string()}, text);
  ASSERT_TRUE(result.started) << result.error;
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(readFile(out), text);
}

TEST(ProcessStarter, ChildThatIgnoresItsInputDoesNotHurtUs) {
  SpawnProcessStarter starter;
  // The child exits without reading its 1 MiB of input. Writing to a reader that has gone raises
  // SIGPIPE by default, which would end the test program.
  ASSERT_TRUE(starter.start({"true"}, std::string(1 << 20, 'y')).started);
  EXPECT_TRUE(eventually([&] { return starter.running() == 0; }));
}

TEST(ProcessStarter, NeverWaitsForTheChild) {
  SpawnProcessStarter starter;
  auto before = std::chrono::steady_clock::now();
  // The child runs for 3 seconds and the limit is 2, so a start that waited for it would fail the
  // check.
  ASSERT_TRUE(starter.start({"sleep", "3"}).started);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(starter.running(), 1u);
}

TEST(ProcessStarter, FailedChildIsReportedOnTheMainThread) {
  LogCapture log;
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  // Tasks are handed over from another thread, so the list is locked. The starter is declared
  // after the mutex and the list and is thus destroyed before them.
  SpawnProcessStarter starter(log.sink(), [&](std::function<void()> task) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(task));
  });
  ASSERT_TRUE(starter.start({"sh", "-c", "exit 4"}).started);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return !posted.empty();
  }));
  EXPECT_EQ(log.size(), 0u);  // nothing logged from the reaper's own thread
  posted[0]();
  EXPECT_EQ(log.count("sh ended with status 4"), 1u);
}

TEST(ProcessStarter, FindsProgramsOnPath) {
  SpawnProcessStarter starter;
  EXPECT_TRUE(starter.onPath("sh"));
  EXPECT_TRUE(starter.onPath("/bin/sh"));
  EXPECT_FALSE(starter.onPath("tarnwick-no-such-program"));
  EXPECT_FALSE(starter.onPath(""));
}

}  // namespace
}  // namespace tarn::sys
