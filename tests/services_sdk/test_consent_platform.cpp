#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "services/consent/consent_platform.h"
#include "tests/services_sdk/main_queue.h"

namespace tarn::consent {
namespace {

using tarn::testing::MainQueue;
using tarn::testing::TempDir;

// Forces the EEA geography, so consent is required whatever inEea says in the platform's settings.
RequestParameters eeaRequest() {
  RequestParameters p;
  p.tagForUnderAgeOfConsent = false;
  p.debugSettings.geography = DebugGeography::Eea;
  p.debugSettings.testDeviceHashedIds = {"0123456789ABCDEF0123456789ABCDEF"};
  return p;
}

class ConsentTest : public ::testing::Test {
 protected:
  // Overwrites stateDir with the fixture's folder. Calling this twice in one test therefore acts
  // like a restart of the game with its stored record in place.
  std::unique_ptr<DesktopConsentPlatform> make(ConsentSettings s = {}) {
    s.stateDir = dir.path();
    return std::make_unique<DesktopConsentPlatform>(std::move(s), queue.poster(),
                                                    [this](int level, std::string_view line) {
                                                      // Lines are kept as the level number, a space and
                                                      // the text, so tests can search the text or count
                                                      // the lines.
                                                      logs.push_back(std::to_string(level) + " " + std::string(line));
                                                    });
  }

  // Runs one call and returns the errors of the callbacks it produced, insisting on exactly one.
  std::optional<ConsentError> update(DesktopConsentPlatform& p, const RequestParameters& params) {
    int calls = 0;
    std::optional<ConsentError> got;
    p.requestConsentInfoUpdate(params, [&](std::optional<ConsentError> e) {
      EXPECT_TRUE(queue.onMainThreadDrain());
      ++calls;
      got = e;
    });
    // Checked before the first drain: the callback has to go through the queue and not run inside
    // the request.
    EXPECT_EQ(calls, 0) << "called back inside the call";
    // The second drain catches an extra callback queued while the first was running, since a drain
    // runs just the batch it took at its start.
    queue.drain();
    queue.drain();
    EXPECT_EQ(calls, 1);
    return got;
  }

  // Works like update(), with the same single-callback rule, and returns the form and the error
  // together because a load reports both.
  std::pair<std::shared_ptr<ConsentForm>, std::optional<ConsentError>> load(DesktopConsentPlatform& p) {
    int calls = 0;
    std::pair<std::shared_ptr<ConsentForm>, std::optional<ConsentError>> got;
    p.loadConsentForm([&](std::shared_ptr<ConsentForm> f, std::optional<ConsentError> e) {
      EXPECT_TRUE(queue.onMainThreadDrain());
      ++calls;
      got = {f, e};
    });
    EXPECT_EQ(calls, 0);
    queue.drain();
    queue.drain();
    EXPECT_EQ(calls, 1);
    return got;
  }

  MainQueue queue;
  TempDir dir{"consent"};
  std::vector<std::string> logs;
};

TEST_F(ConsentTest, EeaDebugGeographyRequiresConsentUntilThePlayerAnswers) {
  auto p = make();
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Unknown);
  EXPECT_FALSE(p->isConsentFormAvailable());
  EXPECT_FALSE(update(*p, eeaRequest()));
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Required);
  EXPECT_TRUE(p->isConsentFormAvailable());
  ASSERT_TRUE(p->lastRequest());
  EXPECT_EQ(p->lastRequest()->debugSettings.testDeviceHashedIds.size(), 1u);

  auto [form, err] = load(*p);
  ASSERT_TRUE(form);
  EXPECT_FALSE(err);
  int dismissed = 0;
  form->show([&](std::optional<ConsentError> e) {
    EXPECT_TRUE(queue.onMainThreadDrain());
    EXPECT_FALSE(e);
    ++dismissed;
  });
  // Lets the show request settle. The form stays up and its callback waits, because dismissal
  // depends on an answer and not on the queue.
  queue.drain();
  EXPECT_TRUE(p->formOnScreen());
  EXPECT_EQ(dismissed, 0) << "the form waits for the player";
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Required);
  // The form leaves the screen inside accept(), but the dismissal callback still waits for the
  // next drain.
  ASSERT_TRUE(p->accept());
  EXPECT_FALSE(p->formOnScreen());
  EXPECT_EQ(dismissed, 0);
  queue.drain();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Obtained);
  EXPECT_FALSE(p->accept()) << "no form on screen any more";

  // The answer is kept: a new run finds consent obtained at once.
  p.reset();
  // Opens the same folder as a new run would. The stored answer is readable at once, and the
  // status becomes Obtained after the update.
  auto again = make();
  EXPECT_EQ(again->storedAnswer(), ConsentAnswer::Consent);
  EXPECT_FALSE(update(*again, eeaRequest()));
  EXPECT_EQ(again->consentStatus(), ConsentStatus::Obtained);
}

// The game's chain: update, load when available, show while required, load again after each
// dismissal; once answered, the fresh form stays unshown.
TEST_F(ConsentTest, ChainEndsWithAStoredUnshownFormOnceAnswered) {
  auto p = make();
  std::vector<std::string> steps;
  std::shared_ptr<ConsentForm> stored;
  // Declared before it is assigned so that the lambda, which captures it by reference, can call it
  // again from the dismissal callback.
  std::function<void()> loadForm;
  loadForm = [&] {
    p->loadConsentForm([&](std::shared_ptr<ConsentForm> f, std::optional<ConsentError> e) {
      if (e) return steps.push_back("load error");
      stored = f;
      // The number is the status at load time: 2 while consent is required, 3 once it has been
      // obtained.
      steps.push_back("loaded status " + std::to_string(static_cast<int>(p->consentStatus())));
      if (p->consentStatus() == ConsentStatus::Required) {
        stored->show([&](std::optional<ConsentError> e2) {
          steps.push_back(e2 ? "show error" : "dismissed");
          if (!e2) loadForm();
        });
      }
    });
  };
  p->requestConsentInfoUpdate(eeaRequest(), [&](std::optional<ConsentError> e) {
    steps.push_back(e ? "update error" : "updated");
    if (!e && p->isConsentFormAvailable()) loadForm();
  });
  // Each step is requested from the callback of the one before, and a drain leaves newly posted
  // work for the next pass, so update, load and show need several drains.
  for (int i = 0; i < 5; ++i) queue.drain();
  EXPECT_TRUE(p->formOnScreen());
  // An unknown word is refused and leaves the form on screen, so the "accept" below can still
  // answer it.
  auto err = p->playerAnswer("maybe");
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("unknown answer"), std::string::npos);
  ASSERT_FALSE(p->playerAnswer("accept"));
  for (int i = 0; i < 5; ++i) queue.drain();
  EXPECT_EQ(steps, (std::vector<std::string>{"updated", "loaded status 2", "dismissed", "loaded status 3"}));
  EXPECT_FALSE(p->formOnScreen());
  EXPECT_TRUE(p->playerAnswer("decline")) << "no form on screen";
}

TEST_F(ConsentTest, DeclineIsAnAnswerToo) {
  auto p = make();
  update(*p, eeaRequest());
  auto form = load(*p).first;
  ASSERT_TRUE(form);
  form->show([](std::optional<ConsentError>) {});
  ASSERT_TRUE(p->decline());
  queue.drain();
  // Obtained means that the player has answered, not that they agreed; storedAnswer() tells the
  // two apart.
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Obtained);
  EXPECT_EQ(p->storedAnswer(), ConsentAnswer::DoNotConsent);
  std::ifstream in(p->recordPath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("decline"), std::string::npos);
}

TEST_F(ConsentTest, GeographyDecidesWhetherConsentIsRequired) {
  struct Case {
    DebugGeography geo;
    bool inEea;
    ConsentStatus expected;
  };
  // Eea and NotEea override the inEea setting, as the first two cases show by setting it the
  // opposite way. With Disabled, inEea decides.
  for (const Case& c : {Case{DebugGeography::Eea, false, ConsentStatus::Required},
                        Case{DebugGeography::NotEea, true, ConsentStatus::NotRequired},
                        Case{DebugGeography::Disabled, true, ConsentStatus::Required},
                        Case{DebugGeography::Disabled, false, ConsentStatus::NotRequired}}) {
    ConsentSettings s;
    s.inEea = c.inEea;
    // All four platforms share one folder, but none of the cases answers a form, so no stored
    // answer carries over to the next.
    auto p = make(s);
    RequestParameters params;
    params.debugSettings.geography = c.geo;
    EXPECT_FALSE(update(*p, params));
    EXPECT_EQ(p->consentStatus(), c.expected) << static_cast<int>(c.geo) << " " << c.inEea;
  }
}

TEST_F(ConsentTest, NoFormConfiguredMeansNoFormAndALoadError) {
  ConsentSettings s;
  s.formAvailable = false;
  auto p = make(s);
  // The update itself succeeds in finding that consent is needed; what is missing is the form, and
  // that shows up when it is loaded.
  update(*p, eeaRequest());
  EXPECT_FALSE(p->isConsentFormAvailable());
  auto [form, err] = load(*p);
  EXPECT_FALSE(form);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, kErrorFormUnavailable);
}

TEST_F(ConsentTest, LoadBeforeAnUpdateFails) {
  auto p = make();
  auto [form, err] = load(*p);
  EXPECT_FALSE(form);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, kErrorNotUpdated);
}

TEST_F(ConsentTest, ProvokedErrorsReachEachOfTheThreeCallbacksOnce) {
  {
    ConsentSettings s;
    s.updateError = "Update refused.";
    auto p = make(s);
    auto err = update(*p, eeaRequest());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "Update refused.");
    // A failed update leaves the status as it was before the first request, and no form becomes
    // available.
    EXPECT_EQ(p->consentStatus(), ConsentStatus::Unknown);
    EXPECT_FALSE(p->isConsentFormAvailable());
  }
  {
    ConsentSettings s;
    s.loadError = "Form download failed.";
    auto p = make(s);
    // Only the load is set to fail, so the update before it has to pass without an error.
    EXPECT_FALSE(update(*p, eeaRequest()));
    auto [form, err] = load(*p);
    EXPECT_FALSE(form);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "Form download failed.");
  }
  {
    ConsentSettings s;
    s.showError = "Cannot present the form.";
    auto p = make(s);
    update(*p, eeaRequest());
    auto form = load(*p).first;
    ASSERT_TRUE(form);
    int calls = 0;
    std::optional<ConsentError> got;
    form->show([&](std::optional<ConsentError> e) {
      ++calls;
      got = e;
    });
    // The show error also arrives through the queue, once, and the form does not count as being on
    // screen afterwards.
    EXPECT_EQ(calls, 0);
    queue.drain();
    queue.drain();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message, "Cannot present the form.");
    EXPECT_FALSE(p->formOnScreen());
  }
}

// The stream operator has to give the same text as toString(), with both the message and the
// numeric code in it.
TEST_F(ConsentTest, ErrorsPrintAsThemselves) {
  ConsentError e{kErrorLoadFailed, "Form download failed."};
  std::ostringstream os;
  os << e;
  EXPECT_EQ(os.str(), toString(e));
  EXPECT_NE(os.str().find("Form download failed."), std::string::npos);
  EXPECT_NE(os.str().find(std::to_string(kErrorLoadFailed)), std::string::npos);
}

TEST_F(ConsentTest, AFormIsShownOnceAndOnlyOneAtATime) {
  auto p = make();
  update(*p, eeaRequest());
  // Both forms are loaded before either is shown, so the refusal of the second comes from show()
  // and not from loading.
  auto first = load(*p).first;
  auto second = load(*p).first;
  std::vector<std::string> got;
  auto record = [&](std::string tag) {
    // Takes the tag by value, because the callback runs after record() has returned, and collects
    // into the shared list by reference.
    return [&got, tag](std::optional<ConsentError> e) { got.push_back(tag + (e ? ":" + std::to_string(e->code) : "")); };
  };
  first->show(record("first"));
  second->show(record("second"));
  queue.drain();
  // The first form is still waiting for an answer, so the refusal of the second is the only
  // callback so far.
  EXPECT_EQ(got, std::vector<std::string>{"second:" + std::to_string(kErrorFormOnScreen)});
  p->accept();
  queue.drain();
  // The first form has been answered and left the screen, so this refusal is about reuse and
  // carries a different code.
  first->show(record("first again"));
  queue.drain();
  EXPECT_EQ(got.back(), "first again:" + std::to_string(kErrorFormUsed));
}

TEST_F(ConsentTest, DamagedRecordAsksAgainWithOneWarning) {
  // Cut off before the closing brace and written before the platform is made, so the platform
  // meets a broken record when it starts.
  std::ofstream(dir.path() / "consent.json") << "{\"answer\": 42";
  auto p = make();
  EXPECT_FALSE(p->storedAnswer());
  update(*p, eeaRequest());
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Required);
  // One warning in total, although the test both reads the stored answer and runs an update.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("damaged"), std::string::npos);
}

TEST_F(ConsentTest, SpecialFilesAtTheRecordNeverHangAndAreNeverWrittenThrough) {
  const auto record = dir.path() / "consent.json";
  const auto victim = dir.path() / "victim";
  std::ofstream(victim) << "precious";
  const struct {
    const char* name;
    std::function<void()> plant;
    const char* said;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", record); }, "symbolic link"},
      {"link to a file", [&] { std::filesystem::create_symlink(victim, record); }, "symbolic link"},
      {"folder", [&] { std::filesystem::create_directory(record); }, "not a regular file"},
      {"too large", [&] { std::ofstream(record) << std::string((1 << 20) + 1, ' '); }, "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    c.plant();
    auto p = make();
    EXPECT_FALSE(p->storedAnswer());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(c.said), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("asked again"), std::string::npos) << logs[0];
    // Answering replaces nothing but a regular file: the planted thing stays, and says why.
    update(*p, eeaRequest());
    auto [form, error] = load(*p);
    ASSERT_TRUE(form);
    form->show([](std::optional<ConsentError>) {});
    ASSERT_TRUE(p->accept());
    queue.drain();
    EXPECT_EQ(logs.size(), std::string(c.name) == "too large" ? 1u : 2u);
    std::filesystem::remove_all(record);
  }
  std::stringstream kept;
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "precious");
}

TEST_F(ConsentTest, TheRecordIsPrivateAndAPlantedTemporaryLinkLeadsNowhere) {
  const auto victim = dir.path() / "victim";
  std::ofstream(victim) << "precious";
  std::filesystem::create_symlink(victim, dir.path() / "consent.json.tmp");
  auto p = make();
  update(*p, eeaRequest());
  auto [form, error] = load(*p);
  ASSERT_TRUE(form);
  form->show([](std::optional<ConsentError>) {});
  ASSERT_TRUE(p->accept());
  queue.drain();
  EXPECT_TRUE(logs.empty()) << logs[0];
  std::stringstream kept;
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "precious");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "consent.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(make()->storedAnswer(), ConsentAnswer::Consent);
}

TEST_F(ConsentTest, PlatformGoneDropsPendingCallbacks) {
  auto p = make();
  bool called = false;
  p->requestConsentInfoUpdate(eeaRequest(), [&](std::optional<ConsentError>) { called = true; });
  // The request is still pending here; draining afterwards must not run the callback of a platform
  // that is gone.
  p.reset();
  queue.drain();
  EXPECT_FALSE(called);
}

TEST(ConsentSettingsParse, KeysAndErrors) {
  ConsentSettings s;
  ASSERT_FALSE(applyConsentSettingsJson(R"({"inEea": true, "loadError": "Nope.", "formAvailable": false})", s));
  EXPECT_TRUE(s.inEea);
  EXPECT_EQ(s.loadError, "Nope.");
  EXPECT_FALSE(s.formAvailable);
  ASSERT_FALSE(applyConsentOverride("loadError=null", s));
  EXPECT_FALSE(s.loadError);
  ASSERT_FALSE(applyConsentOverride("showError=Busy", s));
  EXPECT_EQ(s.showError, "Busy");
  using namespace std::string_literals;
  for (std::string bad : {"{"s, R"({"inEea": 1})"s, R"({"colour": true})"s, R"({"updateError": 3})"s,
                          "{\"inEea\": false}\0{garbage"s}) {
    ConsentSettings before = s;
    auto err = applyConsentSettingsJson(bad, s);
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(err->find('\n'), std::string::npos);
    EXPECT_EQ(s.inEea, before.inEea);
    EXPECT_EQ(s.showError, before.showError);
  }
}

}  // namespace
}  // namespace tarn::consent
