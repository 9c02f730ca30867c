// The consent form's driver against a scripted platform (every path) and the desktop platform
// on the first scene.
#include "ads/gdpr.h"

#include <sstream>

#include "services/consent/consent_platform.h"
#include "tests/ads/ads_fixture.h"

namespace tarn::test {
namespace {

using consent::ConsentError;
using consent::ConsentStatus;
using game::GDPR;

/// A platform whose every answer the test sets; it records the calls and delivers each callback
/// through the main-thread queue.
class ScriptedConsent : public consent::ConsentPlatform {
 public:
  // Showing a form parks its callback in the platform instead of answering, so the form stays on
  // screen until the test calls dismiss(). The form refers back to the platform, which must
  // outlive any call to show().
  class Form : public consent::ConsentForm {
   public:
    explicit Form(ScriptedConsent& p) : platform_(p) {}
    void show(consent::ConsentErrorCallback onDismissed) override {
      platform_.calls.push_back("show");
      platform_.onScreen = std::move(onDismissed);
      platform_.shownForm = this;
    }

   private:
    ScriptedConsent& platform_;
  };

  explicit ScriptedConsent(Engine& e) : engine_(e) {}

  void requestConsentInfoUpdate(const consent::RequestParameters& p, consent::ConsentErrorCallback cb) override {
    calls.push_back("update");
    params = p;
    // The error is copied when the request is made, so changing updateError afterwards does not
    // alter an answer already queued. Posting keeps the callback from running inside the request
    // itself.
    engine_.post([cb = std::move(cb), e = updateError] { cb(e); });
  }
  bool isConsentFormAvailable() const override { return formAvailable; }
  void loadConsentForm(consent::ConsentFormCallback cb) override {
    calls.push_back("load");
    std::shared_ptr<consent::ConsentForm> form;
    // A failed load hands over a null form and adds nothing to forms, so forms[n] is the form of
    // the n-th successful load, counted from 0.
    if (!loadError) {
      form = std::make_shared<Form>(*this);
      forms.push_back(form);
    }
    engine_.post([cb = std::move(cb), form, e = loadError] { cb(form, e); });
  }
  ConsentStatus consentStatus() const override { return status; }

  /// The player answers the form on screen.
  void dismiss(std::optional<ConsentError> error = std::nullopt) {
    // Emptying onScreen before the answer is posted means a form can be answered once per show; a
    // second dismiss() without a new show fails the assertion. It also leaves the slot free for
    // the form that the callback may lead to.
    auto cb = std::exchange(onScreen, {});
    ASSERT_TRUE(cb) << "no form on screen";
    engine_.post([cb = std::move(cb), error] { cb(error); });
  }

  std::optional<ConsentError> updateError;
  std::optional<ConsentError> loadError;
  bool formAvailable = true;
  ConsentStatus status = ConsentStatus::Required;
  std::vector<std::string> calls;
  std::optional<consent::RequestParameters> params;
  std::vector<std::shared_ptr<consent::ConsentForm>> forms;
  consent::ConsentErrorCallback onScreen;
  // Kept for identity checks against forms, which holds the owning pointers.
  consent::ConsentForm* shownForm = nullptr;

 private:
  Engine& engine_;
};

// A well-formed identifier: 32 characters, all digits or capitals A to F. The malformed ones
// further down are variations of it, apart from the empty one.
const std::string kDevice = "6F1A3C9E0B2D48A7C5E9F03B1D7A2C64";

class Gdpr : public AdsTest {
 protected:
  // The base set-up comes first because it installs the scenes and build list that start()
  // extends. The platform is provided before any scene loads, so a test can still script its
  // answers or take it away.
  void SetUp() override {
    AdsTest::SetUp();
    platform = std::make_shared<ScriptedConsent>(engine);
    provide<consent::ConsentPlatform>(platform);
  }
  GDPR* start(const std::string& device = kDevice) {
    // A scene of its own for each start: the build list keeps the first scene of a name.
    startFixture([device] { Objects::Create("GDPR").AddComponent<GDPR>()->TestDeviceHashedId = device; },
                 "Fixture" + std::to_string(++starts));
    // With the frame that startFixture runs, this makes three, enough for the queued update and
    // load answers to arrive and for a required form to be on screen when start() returns.
    frames(2);
    return FindObjectOfType<GDPR>();
  }
  // Filters on level alone, so an unexpected error from any other part of the engine also makes
  // the comparisons fail.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.level == LogLevel::Warning) out.push_back(l.text);
    return out;
  }
  std::shared_ptr<ScriptedConsent> platform;
  int starts = 0;
};

TEST_F(Gdpr, TheRequestCarriesTheEeaTheOneTestDeviceAndNotUnderAge) {
  start();
  ASSERT_TRUE(platform->params);
  EXPECT_EQ(platform->params->debugSettings.geography, consent::DebugGeography::Eea);
  EXPECT_EQ(platform->params->debugSettings.testDeviceHashedIds, std::vector<std::string>{kDevice});
  EXPECT_FALSE(platform->params->tagForUnderAgeOfConsent);
  // The counterpart of BadDevice: a well-formed identifier causes no complaint.
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Gdpr, EveryStartBuildsTheRequestAnew) {
  start();
  start("00000000000000000000000000000000");
  EXPECT_EQ(std::count(platform->calls.begin(), platform->calls.end(), "update"), 2);
  // params holds the latest request, so a list with just the second identifier shows that the
  // first start's identifier was not carried over.
  EXPECT_EQ(platform->params->debugSettings.testDeviceHashedIds, std::vector<std::string>{"00000000000000000000000000000000"});
}

class BadDevice : public Gdpr, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadDevice, IsReportedInOneLineAndTheChainStillRuns) {
  start(GetParam());
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_NE(warnings()[0].find("32 upper-case hexadecimal digits"), std::string::npos) << warnings()[0];
  // A malformed identifier is a warning and no more: the request still goes out with the
  // identifier unchanged, and the form is still loaded and shown.
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show"}));
  EXPECT_EQ(platform->params->debugSettings.testDeviceHashedIds, std::vector<std::string>{GetParam()});
}

// In order: empty, lower case, 31 characters, 33 characters, 32 with a G outside the hexadecimal
// range, and 32 with a hyphen in place of a digit. The last two have the right length, so a length
// check alone would let them through.
INSTANTIATE_TEST_SUITE_P(Ids, BadDevice,
                         ::testing::Values("", "6f1a3c9e0b2d48a7c5e9f03b1d7a2c64", "6F1A3C9E0B2D48A7C5E9F03B1D7A2C6",
                                           "6F1A3C9E0B2D48A7C5E9F03B1D7A2C645", "6F1A3C9E0B2D48A7C5E9F03B1D7A2C6G",
                                           "6F1A3C9E-B2D48A7C5E9F03B1D7A2C64"));

TEST_F(Gdpr, NoFormAvailableLoadsAndShowsNothing) {
  // Set before start(), because the component asks for availability once the update answer
  // arrives, within the frames that start() runs.
  platform->formAvailable = false;
  GDPR* g = start();
  EXPECT_EQ(platform->calls, std::vector<std::string>{"update"});
  EXPECT_EQ(g->consentForm(), nullptr);
}

class NotRequired : public Gdpr, public ::testing::WithParamInterface<ConsentStatus> {};

TEST_P(NotRequired, TheLoadedFormIsStoredAndNotShown) {
  platform->status = GetParam();
  GDPR* g = start();
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load"}));
  ASSERT_EQ(platform->forms.size(), 1u);
  // Comparing with forms[0] shows that the component keeps the very form it was handed, ready for
  // later use, although the status asks for no display.
  EXPECT_EQ(g->consentForm(), platform->forms[0]);
}

INSTANTIATE_TEST_SUITE_P(Statuses, NotRequired,
                         ::testing::Values(ConsentStatus::Unknown, ConsentStatus::NotRequired, ConsentStatus::Obtained));

// Formats the expected text with the same stream operator as ConsentError itself, so these tests
// check which error is logged and how often, not the wording.
std::string asLogged(const ConsentError& e) {
  std::ostringstream s;
  s << e;
  return s.str();
}

TEST_F(Gdpr, AnUpdateErrorIsOneLineAndEndsTheChain) {
  platform->updateError = ConsentError{11, "Update failed."};
  start();
  // One second is 60 frames at 1/60 s, which gives a mistaken load or a repeated error line time
  // to show up before the checks.
  run(1);
  EXPECT_EQ(errors(), std::vector<std::string>{asLogged(*platform->updateError)});
  EXPECT_EQ(platform->calls, std::vector<std::string>{"update"});
}

TEST_F(Gdpr, ALoadErrorIsOneLineAndStoresNothing) {
  platform->loadError = ConsentError{12, "Load failed."};
  GDPR* g = start();
  run(1);
  EXPECT_EQ(errors(), std::vector<std::string>{asLogged(*platform->loadError)});
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load"}));
  EXPECT_EQ(g->consentForm(), nullptr);
}

TEST_F(Gdpr, AShowErrorIsOneLineAndLoadsNoNewForm) {
  start();
  ASSERT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show"}));
  // An error at dismissal takes a different path from a plain dismissal: no further load follows,
  // although the status is still Required.
  platform->dismiss(ConsentError{13, "Show failed."});
  run(1);
  EXPECT_EQ(errors(), std::vector<std::string>{asLogged(ConsentError{13, "Show failed."})});
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show"}));
}

TEST_F(Gdpr, ADismissedFormLoadsAFreshOneShownAgainOnlyWhileConsentIsRequired) {
  GDPR* g = start();
  ASSERT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show"}));
  EXPECT_EQ(platform->shownForm, platform->forms[0].get());
  // Still required: the fresh form is shown at once.
  platform->dismiss();
  // The dismissal has to be delivered before the fresh load is requested, and that load's answer
  // is queued in turn, hence two frames.
  frames(2);
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show", "load", "show"}));
  EXPECT_EQ(platform->shownForm, platform->forms[1].get());
  // Answered: the next form is loaded and kept, not shown.
  platform->status = ConsentStatus::Obtained;
  platform->dismiss();
  run(1);
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show", "load", "show", "load"}));
  EXPECT_EQ(g->consentForm(), platform->forms[2]);
  EXPECT_TRUE(errors().empty());
}

TEST_F(Gdpr, WithoutAPlatformNothingHappens) {
  // Replaces the platform from SetUp with none, so the component starts without a consent service
  // and must leave its form empty without logging an error.
  provide<consent::ConsentPlatform>(nullptr);
  GDPR* g = start();
  EXPECT_EQ(g->consentForm(), nullptr);
  EXPECT_TRUE(errors().empty());
}

TEST_F(Gdpr, CallbacksForADestroyedComponentAreDropped) {
  start();
  // The answer is now queued but not delivered. Had it still reached the component, a second
  // "load" would follow the "show" in the call list.
  platform->dismiss();
  ASSERT_TRUE(engine.loadNow("MainMenu"));  // the component ends with its scene before the dismissal arrives
  run(1);
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"update", "load", "show"}));
}

// The desktop platform on the first scene: a fresh start shows the form, the answer is kept in
// the state folder and the next start shows none.
class GdprOnSplash : public AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    // The process id and test name keep parallel runs apart. Removing the folder first matters
    // because a record left by an earlier process with the same id would count as consent already
    // given.
    dir = std::filesystem::temp_directory_path() / ("tarn-gdpr-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override {
    // The services are cleared before their state folder is deleted.
    AdsTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Builds a new platform over the same folder on each call, so whatever a second one knows about
  // the answer must have come from disk, not from memory.
  std::shared_ptr<consent::DesktopConsentPlatform> platformIn() {
    consent::ConsentSettings s;
    s.stateDir = dir;
    auto p = std::make_shared<consent::DesktopConsentPlatform>(s, [this](std::function<void()> fn) { engine.post(std::move(fn)); });
    provide<consent::ConsentPlatform>(p);
    return p;
  }
  std::filesystem::path dir;
};

TEST_F(GdprOnSplash, AcceptedOnceThenNeverShownAgain) {
  auto p = platformIn();
  ASSERT_TRUE(engine.loadNow("Splash"));
  frames(3);
  ASSERT_TRUE(p->formOnScreen());
  ASSERT_TRUE(p->accept());
  // Accepting closes the form and leads to a fresh load. The status is Obtained by then, so that
  // form is kept and not shown.
  frames(3);
  EXPECT_FALSE(p->formOnScreen());
  GDPR* g = FindObjectOfType<GDPR>();
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->consentForm(), nullptr);  // the fresh form, kept
  EXPECT_EQ(p->consentStatus(), ConsentStatus::Obtained);

  auto next = platformIn();  // the next launch reads the record
  ASSERT_TRUE(engine.loadNow("Splash"));
  frames(3);
  // Three frames were enough to show the form on the first launch, so its absence here comes from
  // the stored answer and not from looking too early.
  EXPECT_FALSE(next->formOnScreen());
  EXPECT_NE(FindObjectOfType<GDPR>()->consentForm(), nullptr);
}

}  // namespace
}  // namespace tarn::test
