// The Android bridge: the recording double call by call, and the desktop's reading of the
// rating panel's mail, share and Wi-Fi intents.
#include <gtest/gtest.h>

#include "services/android/bridge_text.h"
#include "services/android/desktop_bridge.h"
#include "services/android/recording_bridge.h"
#include "services/system/url_opener.h"
#include "tests/support/android_calls.h"
#include "test_support.h"

namespace tarn::android {
namespace {

using test::LogCapture;

// Plays three fixed sequences of Android bridge calls (a mail, a share and a Wi-Fi settings
// request) against two implementations of one interface. With the recording bridge, the tests
// compare the exact call list, the references still alive and the log. With the desktop bridge,
// they look at the processes that a recording starter was asked to run. The helpers take the
// bridge by its base type, so both halves make identical calls. The expected lists come from
// android_calls.h, so a changed order of calls in a helper has to be matched there.
const std::string kIntent = "android.content.Intent";
const std::string kSupport = "support@tarnwick.example";
const std::string kShareText =
    "Check out This Amazing Game. I played it and Enjoyed it. You have to try this now...\n"
    "https://store.example/tarnwick";

// The rating panel's feedback mail as the game makes it: stop at the first failed step, then
// release the intent class, the intent, the player class and the activity.
bool sendEmail(AndroidBridge& b, const std::string& address, const std::string& title,
               const std::string& body) {
  // These live outside the lambda so that whatever was obtained before a failing step can still be
  // released after it. A step that was not reached leaves its optional empty.
  std::optional<AndroidRef> intentClass, intent, playerClass, activity;
  bool ok = [&] {
    if (!(intentClass = b.findClass(kIntent))) return false;
    auto action = b.getStaticString(*intentClass, "ACTION_SENDTO");
    if (!action || !(intent = b.newObject(kIntent, {*action}))) return false;
    auto uriClass = b.findClass("android.net.Uri");
    if (!uriClass) return false;
    // The URI holds only the bare scheme. The recipient travels separately as EXTRA_EMAIL, so a
    // bridge has to join the two to get a full address.
    auto uri = b.callStaticObject(*uriClass, "parse", {std::string("mailto:")});
    if (!uri || !b.call(*intent, "setData", {*uri})) return false;
    auto subject = b.getStaticString(*intentClass, "EXTRA_SUBJECT");
    if (!subject || !b.call(*intent, "putExtra", {*subject, title})) return false;
    auto email = b.getStaticString(*intentClass, "EXTRA_EMAIL");
    // The address is passed as a list of strings, while the subject and the body are single
    // strings.
    if (!email || !b.call(*intent, "putExtra", {*email, std::vector<std::string>{address}})) return false;
    auto text = b.getStaticString(*intentClass, "EXTRA_TEXT");
    if (!text || !b.call(*intent, "putExtra", {*text, body})) return false;
    if (!(playerClass = b.findClass(kAndroidPlayerClass))) return false;
    if (!(activity = b.getStaticObject(*playerClass, kAndroidCurrentActivityField))) return false;
    return b.call(*activity, "startActivity", {*intent});
  }();
  // Releases run in the reverse order of acquisition, on success and on failure alike. The URI
  // class and the URI are locals of the lambda and are not released here; the tests count on
  // finding exactly those two still alive.
  for (auto& ref : {activity, playerClass, intent, intentClass})
    if (ref) b.release(*ref);
  return ok;
}

// Builds an empty intent and sets its action afterwards, where the mail passes the action to the
// constructor. It is the chooser wrapped around the intent that gets started, not the intent
// itself. Nothing is released, so the references stay with the bridge.
bool shareGame(AndroidBridge& b, const std::string& text) {
  auto intentClass = b.findClass(kIntent);
  if (!intentClass) return false;
  auto intent = b.newObject(kIntent, {});
  if (!intent) return false;
  auto send = b.getStaticString(*intentClass, "ACTION_SEND");
  if (!send || !b.call(*intent, "setAction", {*send})) return false;
  auto extra = b.getStaticString(*intentClass, "EXTRA_TEXT");
  if (!extra || !b.call(*intent, "putExtra", {*extra, text})) return false;
  if (!b.call(*intent, "setType", {std::string("text/plain")})) return false;
  auto player = b.findClass(kAndroidPlayerClass);
  if (!player) return false;
  auto activity = b.getStaticObject(*player, kAndroidCurrentActivityField);
  if (!activity) return false;
  auto chooser = b.callStaticObject(*intentClass, "createChooser",
                                    {*intent, std::string("Share Game With Friends...")});
  return chooser && b.call(*activity, "startActivity", {*chooser});
}

// The action is given as a literal, so no intent class reference is needed. The activity is
// fetched before the intent is made, and the recorded list in the share and Wi-Fi test depends on
// that order.
bool openWifiSettings(AndroidBridge& b) {
  auto player = b.findClass(kAndroidPlayerClass);
  if (!player) return false;
  auto activity = b.getStaticObject(*player, kAndroidCurrentActivityField);
  if (!activity) return false;
  auto intent = b.newObject(kIntent, {std::string("android.settings.WIFI_SETTINGS")});
  return intent && b.call(*activity, "startActivity", {*intent});
}

const std::string kPlayer(kAndroidPlayerClass);
// Holds the steps without the releases, so kMailSteps[n - 1] is the text of step n. It is
// initialised from kSupport, which must therefore stay above it in this file.
const std::vector<std::string> kMailSteps = test::feedbackMailCalls(kSupport);

TEST(RecordingBridge, RecordsTheMailCallsInOrder) {
  LogCapture log;
  RecordingBridge bridge(log.sink());
  ASSERT_TRUE(sendEmail(bridge, kSupport, "Tarnwick Feedback", "Please Type Your Feedback!"));
  auto expected = kMailSteps;
  for (const auto& release : test::feedbackMailReleases()) expected.push_back(release);
  EXPECT_EQ(bridge.calls(), expected);
  // The URI class and the URI are left to the bridge's own clean-up.
  EXPECT_EQ(bridge.liveRefs(), (std::vector<std::string>{"android.net.Uri", "parse"}));
  EXPECT_EQ(log.size(), 0u);
}

TEST(RecordingBridge, RecordsShareAndWifiCalls) {
  RecordingBridge bridge;
  ASSERT_TRUE(shareGame(bridge, kShareText));
  ASSERT_TRUE(openWifiSettings(bridge));
  // The share, then the Wi-Fi settings on the same bridge: its second player class and activity.
  auto expected = test::shareCalls("https://store.example/tarnwick");
  // The share has already taken the plain names for the player class, the activity and the intent
  // and released none of them, so the Wi-Fi calls show up with "#2". The "class" line carries no
  // number because it records the name asked for.
  expected.insert(expected.end(), {
      "class " + kPlayer,
      "get " + kPlayer + "#2.currentActivity",
      "new android.content.Intent(\"android.settings.WIFI_SETTINGS\")",
      "call currentActivity#2.startActivity(intent#2)",
  });
  EXPECT_EQ(bridge.calls(), expected);
}

TEST(RecordingBridge, FailingStepStopsTheMailAndItsReferencesAreReleased) {
  // Steps count from 1. At step 1 the intent class itself fails, so nothing was obtained and
  // nothing is released; later steps leave more references to give back.
  for (std::size_t step = 1; step <= kMailSteps.size(); ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    LogCapture log;
    RecordingBridge bridge(log.sink());
    bridge.failAtStep(step);
    EXPECT_FALSE(sendEmail(bridge, kSupport, "Tarnwick Feedback", "Please Type Your Feedback!"));
    const auto& calls = bridge.calls();
    // Guards the comparison below, which reads the first `step` entries. The failing call is
    // itself recorded, so there must be at least that many.
    ASSERT_GE(calls.size(), step);
    EXPECT_TRUE(std::equal(calls.begin(), calls.begin() + static_cast<long>(step), kMailSteps.begin()));
    // After the failing call only releases may follow, which shows that no later step was tried.
    for (std::size_t i = step; i < calls.size(); ++i) EXPECT_TRUE(calls[i].starts_with("release ")) << calls[i];
    // How many of the two URI references are alive depends on the step, so the check only says
    // which names may remain.
    for (const auto& live : bridge.liveRefs())
      EXPECT_TRUE(live == "android.net.Uri" || live == "parse") << live << " was not released";
    // The log names the failed step with the same text as the recorded call, and it does so once.
    EXPECT_EQ(log.count("Android bridge: " + kMailSteps[step - 1] + " failed"), 1u);
    EXPECT_EQ(log.size(), 1u);
  }
}

// Three misuses fail, each with its own log line: an unknown static field, a static read on an
// object that is not a class, and a call on a released reference.
TEST(RecordingBridge, MisuseFailsTheStep) {
  LogCapture log;
  RecordingBridge bridge(log.sink());
  auto cls = bridge.findClass(kIntent);
  ASSERT_TRUE(cls);
  EXPECT_FALSE(bridge.getStaticString(*cls, "ACTION_NONSENSE"));
  auto intent = bridge.newObject(kIntent, {});
  ASSERT_TRUE(intent);
  EXPECT_FALSE(bridge.getStaticString(*intent, "ACTION_SEND"));  // not a class
  bridge.release(*intent);
  EXPECT_FALSE(bridge.call(*intent, "setType", {std::string("text/plain")}));
  EXPECT_EQ(log.count("failed"), 3u);
  // Once the value is supplied, the same read on the same class reference succeeds, so the first
  // failure came from the missing value alone.
  bridge.setStaticString(kIntent, "ACTION_NONSENSE", "x.y");
  EXPECT_EQ(bridge.getStaticString(*cls, "ACTION_NONSENSE"), "x.y");
}

// The order of the members matters: the opener is built from the starter and the log, and the
// bridge from all three. The last argument says whether the session is Wayland; here it is not.
struct DesktopFixture : ::testing::Test {
  LogCapture log;
  sys::RecordingProcessStarter starter;
  sys::SystemUrlOpener opener{starter, log.sink()};
  DesktopBridge bridge{opener, starter, log.sink(), false};
};

TEST_F(DesktopFixture, MailIntentOpensAPercentEncodedMailtoAddress) {
  ASSERT_TRUE(sendEmail(bridge, kSupport, "Tarnwick Feedback", "Please Type Your Feedback!"));
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv,
            (std::vector<std::string>{"xdg-open",
                                      "mailto:support@tarnwick.example?subject=Tarnwick%20Feedback"
                                      "&body=Please%20Type%20Your%20Feedback%21"}));
  EXPECT_EQ(bridge.liveRefs(), 2u);  // the URI class and the URI, as on the device
  EXPECT_EQ(log.count("failed"), 0u);
}

// Separators inside a text must be encoded, or "&cc=" in the body would start a new field; it
// comes out as %26cc%3D. The @ stays plain in the recipient but becomes %40 in the body. A bare
// line feed turns into %0D%0A, and the two UTF-8 bytes of the accented letter are encoded one by
// one.
TEST_F(DesktopFixture, MailTextsCannotBreakOutOfTheirFields) {
  ASSERT_TRUE(sendEmail(bridge, "a&b?c@x.example", "A & B? =\"yes\" #1 caf\xc3\xa9",
                        "line 1\nline 2&cc=evil@x.example"));
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv[1],
            "mailto:a%26b%3Fc@x.example?subject=A%20%26%20B%3F%20%3D%22yes%22%20%231%20caf%C3%A9"
            "&body=line%201%0D%0Aline%202%26cc%3Devil%40x.example");
}

TEST(MailtoAddress, BuildsEveryPart) {
  // Addresses in one list are joined by a plain comma, and the empty third list adds no field. In
  // the body, both the "\r\n" pair and the lone "\r" become a single %0D%0A, so a pair is not
  // doubled.
  MailDraft draft{{"a@x.example", "b@x.example"}, {"c@x.example"}, {}, "Hi", "\r\nx\r"};
  EXPECT_EQ(mailtoAddress(draft), "mailto:a@x.example,b@x.example?cc=c@x.example&subject=Hi&body=%0D%0Ax%0D%0A");
  // An empty draft gives the scheme alone, without a question mark.
  EXPECT_EQ(mailtoAddress({}), "mailto:");
  EXPECT_EQ(percentEncode("AZaz09-._~ /+%"), "AZaz09-._~%20%2F%2B%25");
}

TEST_F(DesktopFixture, ShareTextGoesToTheClipboardOnStandardInput) {
  starter.installed = {"xsel", "xclip"};
  ASSERT_TRUE(shareGame(bridge, kShareText));
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv, (std::vector<std::string>{"xclip", "-selection", "clipboard"}));
  EXPECT_EQ(starter.calls[0].stdinText, kShareText);
  EXPECT_EQ(bridge.lastNotice(), "Share text copied to the clipboard");
  EXPECT_EQ(bridge.noticeCount(), 1u);
  EXPECT_EQ(log.notices("share text handed to xclip"), 1u) << "the window shows it";
}

TEST_F(DesktopFixture, ShareOnWaylandPrefersWlCopy) {
  // The fixture's bridge is built for a session without Wayland, so this test makes its own on the
  // same starter.
  DesktopBridge wayland(opener, starter, log.sink(), true);
  starter.installed = {"xclip", "wl-copy"};
  ASSERT_TRUE(shareGame(wayland, kShareText));
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv, std::vector<std::string>{"wl-copy"});
}

TEST_F(DesktopFixture, ShareWithoutAClipboardToolSaysSo) {
  ASSERT_TRUE(shareGame(bridge, kShareText));
  EXPECT_TRUE(starter.calls.empty());
  EXPECT_EQ(log.count("no clipboard tool"), 1u);
  EXPECT_EQ(log.notices("no clipboard tool"), 1u) << "the window shows it";
  EXPECT_EQ(bridge.lastNotice(), "Could not copy the share text to the clipboard");
}

TEST_F(DesktopFixture, WifiSettingsOpenWhereTheDesktopHasThem) {
  starter.installed = {"nm-connection-editor"};
  ASSERT_TRUE(openWifiSettings(bridge));
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv, std::vector<std::string>{"nm-connection-editor"});

  // The new entry goes to the end but wins over the one already there, so the choice follows the
  // bridge's own preference and is made afresh on each request.
  starter.installed.push_back("gnome-control-center");
  ASSERT_TRUE(openWifiSettings(bridge));
  ASSERT_EQ(starter.calls.size(), 2u);
  EXPECT_EQ(starter.calls[1].argv, (std::vector<std::string>{"gnome-control-center", "wifi"}));
}

TEST_F(DesktopFixture, WifiSettingsWithoutAnyAppLogAndOpenNothing) {
  ASSERT_TRUE(openWifiSettings(bridge));
  EXPECT_TRUE(starter.calls.empty());
  EXPECT_EQ(log.count("no network settings application is installed"), 1u);
  EXPECT_EQ(log.notices("no network settings application is installed"), 1u) << "the window shows it";
}

TEST_F(DesktopFixture, WhatTheDesktopCannotDoFailsTheStep) {
  EXPECT_FALSE(bridge.findClass("android.media.AudioManager"));
  auto player = bridge.findClass(kAndroidPlayerClass);
  auto activity = bridge.getStaticObject(*player, kAndroidCurrentActivityField);
  // An intent with an action the desktop does not handle can still be created; it is refused when
  // the activity is asked to start it.
  auto intent = bridge.newObject(kIntent, {std::string("android.intent.action.DIAL")});
  ASSERT_TRUE(activity && intent);
  EXPECT_FALSE(bridge.call(*activity, "startActivity", {*intent}));
  EXPECT_FALSE(bridge.call(*intent, "setData", {std::string("not a uri")}));
  EXPECT_FALSE(bridge.call(*intent, "fly", {}));
  bridge.release(*intent);
  EXPECT_FALSE(bridge.call(*intent, "setType", {std::string("text/plain")}));
  // One line for each refusal: the unknown class, the dial intent, the text that is no URI, the
  // unknown method and the released intent.
  EXPECT_EQ(log.count("Android bridge: "), 5u);
  EXPECT_TRUE(starter.calls.empty());
}

}  // namespace
}  // namespace tarn::android
