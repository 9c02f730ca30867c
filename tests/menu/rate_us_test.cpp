// The rating panel on a fixture scene: the restore at its first showing, the stars and buttons,
// the visit link, and the mail, share and Wi-Fi actions on the recording bridge.
#include "menu/build_settings.h"
#include "scenes/builders.h"
#include "scenes/rate_panel.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/android_calls.h"

namespace tarn::test {
namespace {

using game::RateUs;

// The usual order is startPanel(), show(), then the action. Anything read between the first two is
// the panel exactly as the scene built it.
class Rating : public MenuTest {
 protected:
  /// A scene with one rating panel (hidden, as the scenes build it) of `stars` stars.
  void startPanel(int stars = 5) {
    startFixture([stars] {
      GameObject& ui = scenes::canvas("Canvas");
      scenes::RatePanelParts parts = scenes::buildRatePanel(ui, {.rateUsLink = "https://tarnwick.example/rate-here"});
      // Fewer stars: the panel's extra star buttons are dropped from the list; more: extra images.
      auto& list = parts.rateUs->stars;
      while (int(list.size()) > stars) list.pop_back();
      // Names count from one: asking for 7 stars on the panel's own 5 adds ExtraStar6 and
      // ExtraStar7.
      for (int i = int(list.size()); i < stars; ++i)
        list.push_back(&scenes::image({.ui = {.name = "ExtraStar" + std::to_string(i + 1), .parent = parts.root}, .sprite = "StarDull"}));
    });
  }
  void show() {
    obj("RatePanel").SetActive(true);
    frames(1);  // the component starts before the next frame's updates
  }
  // Finds the component on a hidden panel too, so stars() can be read before the first showing.
  RateUs& rate() { return component<RateUs>(); }
  /// "*" for a lit star, "." for a dull one, "?" for anything else.
  std::string stars() {
    // Characters follow the order of the list, so four lit stars out of five read "****.".
    std::string out;
    for (auto& s : rate().stars) out += s->sprite == "StarActive" ? '*' : s->sprite == "StarDull" ? '.' : '?';
    return out;
  }
  // Puts both buttons into one string, such as "-/visit", so that one comparison also catches both
  // or neither being shown.
  std::string buttons() {
    return std::string(active("ThanksBtn") ? "thanks" : "-") + "/" + (active("VisitBtn") ? "visit" : "-");
  }
};

// A stored rating of 0 is the same as none at all: no star is lit and neither button comes up.
TEST_F(Rating, FirstShowingWithoutARatingChangesNothing) {
  startPanel();
  show();
  EXPECT_EQ(stars(), ".....");
  EXPECT_EQ(buttons(), "-/-");
  EXPECT_EQ(rate().rating, 0);
  EXPECT_EQ(prefInt("Rating"), 0);
}

TEST_F(Rating, FirstShowingRestoresFourStars) {
  PlayerPrefs::SetInt("Rating", 4);
  startPanel();
  EXPECT_EQ(stars(), ".....") << "nothing runs before the panel is first shown";
  show();
  EXPECT_EQ(stars(), "****.");
  EXPECT_EQ(buttons(), "-/visit");
  EXPECT_EQ(rate().rating, 4);
  // Hiding and showing again runs nothing.
  rate().stars[4]->sprite = "Other";
  // The fifth star carries a foreign sprite as a marker. A second restore of four stars would set
  // it back to dull, so the "?" surviving shows that the restore ran only once.
  obj("RatePanel").SetActive(false);
  show();
  EXPECT_EQ(stars(), "****?");
}

// One to three stars bring up the thanks button, four and more the visit button. The order of the
// steps matters: going from 5 to 3 shows that stars are dulled again, and 0 and -2 come after 4 so
// that the untouched picture is a visible one.
TEST_F(Rating, StarsAndButtonsFollowEachRating) {
  startPanel();
  show();
  struct Step {
    int r;
    const char* stars;
    const char* buttons;
  };
  // 0 and below change nothing but are stored.
  const Step steps[] = {{5, "*****", "-/visit"}, {3, "***..", "thanks/-"}, {1, "*....", "thanks/-"},
                        {4, "****.", "-/visit"}, {0, "****.", "-/visit"}, {-2, "****.", "-/visit"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.r);
    rate().GiveRating(s.r);
    EXPECT_EQ(stars(), s.stars);
    EXPECT_EQ(buttons(), s.buttons);
    EXPECT_EQ(rate().rating, s.r);
    EXPECT_EQ(prefInt("Rating"), s.r);
  }
}

// Positions count from one, so the second button gives a rating of 2 and not 1.
TEST_F(Rating, TheStarButtonsPassTheirPositions) {
  startPanel();
  show();
  press("Star2");
  EXPECT_EQ(stars(), "**...");
  press("Star5");
  EXPECT_EQ(stars(), "*****");
  EXPECT_EQ(prefInt("Rating"), 5);
}

// The screen and the preference part ways here: the panel keeps showing four stars while 0
// replaces the stored 4. The next load sees only the 0 and restores nothing.
TEST_F(Rating, ZeroAfterFourLeavesTheNextLoadAsTheSceneBuiltIt) {
  startPanel();
  show();
  rate().GiveRating(4);
  rate().GiveRating(0);
  EXPECT_EQ(stars(), "****.");
  startPanel();
  show();
  EXPECT_EQ(stars(), ".....");
  EXPECT_EQ(buttons(), "-/-");
}

// A rating of 7 runs past the end of both lists, so lighting has to stop at the number of stars
// while the stored value keeps the 7. The choice of button follows the rating, not the number of
// stars lit.
TEST_F(Rating, ARatingAboveTheStarsLightsThemAllAndIsStoredAsGiven) {
  for (int count : {5, 3}) {
    SCOPED_TRACE(count);
    startPanel(count);
    show();
    rate().GiveRating(7);
    EXPECT_EQ(stars(), std::string(size_t(count), '*'));
    EXPECT_EQ(buttons(), "-/visit");
    EXPECT_EQ(prefInt("Rating"), 7);
  }
}

TEST_F(Rating, VisitOpensTheLinkOnlyOnline) {
  startPanel();
  show();
  // The visit button shows only from four stars up, and press() refuses a button that takes no
  // input.
  rate().GiveRating(5);
  network->reach = Reachability::NotReachable;
  press("VisitBtn");
  // A missing network service counts as offline. The method is called directly here, and the link
  // list is checked once for both refusals.
  provide<Network>(nullptr);
  rate().Visit();
  EXPECT_TRUE(urls->urls.empty());
  provide<Network>(network);
  network->reach = Reachability::ViaCarrierData;
  press("VisitBtn");
  EXPECT_EQ(urls->urls, std::vector<std::string>{"https://tarnwick.example/rate-here"});
}

TEST_F(Rating, TheScenePanelLeadsToTheBuildsRatingLink) {
  // No link is passed, so the panel falls back on the build's own. It is built active and needs no
  // show().
  startFixture([] { scenes::buildRatePanel(scenes::canvas("Canvas"), {.active = true}); });
  rate().Visit();
  EXPECT_EQ(urls->urls, std::vector<std::string>{std::string(game::build::RateUsLink())});
}

// Held as a std::string so that the expected call lines can be joined with +.
const std::string kPlayer(kAndroidPlayerClass);

// The successful mail and the failing ones compare against this same list, so the failure test
// covers each step the successful mail takes.
std::vector<std::string> mailSteps() { return feedbackMailCalls(game::build::SupportAddress()); }

TEST_F(Rating, TheFeedbackMailIsStartedDirectlyWithItsExtras) {
  startPanel();
  show();
  press("EmailButton");
  // The releases are expected after the last step and in a fixed order, because the whole journal
  // is compared as one list.
  auto expected = mailSteps();
  for (const auto& release : feedbackMailReleases()) expected.push_back(release);
  EXPECT_EQ(bridge->calls(), expected);
  // The URI class and the URI are left to the bridge's own clean-up.
  EXPECT_EQ(bridge->liveRefs(), (std::vector<std::string>{"android.net.Uri", "parse"}));
  for (const auto& line : bridge->calls()) EXPECT_EQ(line.find("createChooser"), std::string::npos) << "no chooser";
  EXPECT_TRUE(bridgeLog.empty());
}

// Steps count from one. With step 3 the journal must open with the first three expected calls, the
// failing one included, and from index 3 on hold nothing but releases. References taken before the
// failure must be gone, apart from the two that the successful mail leaves as well.
TEST_F(Rating, AFailingMailStepStopsTheMailAndReleasesItsReferences) {
  const auto steps = mailSteps();
  for (size_t step = 1; step <= steps.size(); ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    // A new bridge for each pass starts with an empty journal and no live references, so nothing
    // carries over from the previous failure.
    bridge = std::make_shared<android::RecordingBridge>(
        [this](int level, std::string_view line) { bridgeLog.push_back(std::to_string(level) + " " + std::string(line)); });
    provide<AndroidBridge>(bridge);
    bridgeLog.clear();
    bridge->failAtStep(step);
    startPanel();
    show();
    rate().Email();
    const auto& calls = bridge->calls();
    // Fatal, because the comparison below reads the first `step` entries of the journal.
    ASSERT_GE(calls.size(), step);
    EXPECT_TRUE(std::equal(calls.begin(), calls.begin() + long(step), steps.begin()));
    for (size_t i = step; i < calls.size(); ++i) EXPECT_TRUE(calls[i].starts_with("release ")) << calls[i];
    for (const auto& live : bridge->liveRefs())
      EXPECT_TRUE(live == "android.net.Uri" || live == "parse") << live << " was not released";
    ASSERT_EQ(bridgeLog.size(), 1u);
    // The log line names the call that failed, found at step - 1 because the list counts from
    // zero. Exactly one line is expected, so the releases that follow must not log anything.
    EXPECT_EQ(bridgeLog[0], "2 Android bridge: " + steps[step - 1] + " failed: failing as told");
  }
}

TEST_F(Rating, TheShareGoesThroughTheChooserWithOneTextExtra) {
  startPanel();
  show();
  press("ShareButton");
  const auto expected = shareCalls(game::build::StorePageLink());
  // The lists must match in content and order, so an extra or missing bridge call fails the test.
  EXPECT_EQ(bridge->calls(), expected);
}

TEST_F(Rating, TheWiFiSettingsAreStartedFromTheActivity) {
  startPanel();
  show();
  network->reach = Reachability::NotReachable;  // no network test
  press("WiFiButton");
  const std::vector<std::string> expected = {
      "class " + kPlayer,
      "get " + kPlayer + ".currentActivity",
      "new android.content.Intent(\"android.settings.WIFI_SETTINGS\")",
      "call currentActivity.startActivity(intent)",
  };
  EXPECT_EQ(bridge->calls(), expected);
}

// Unlike the mail, these actions make no further call after a failure, not even a release, so the
// journal is exactly as long as the failing step's number.
TEST_F(Rating, AFailingShareOrWiFiStepStopsThere) {
  for (size_t step : {1u, 4u, 10u}) {
    SCOPED_TRACE(step);
    bridge = std::make_shared<android::RecordingBridge>();
    provide<AndroidBridge>(bridge);
    bridge->failAtStep(step);
    startPanel();
    show();
    rate().ShareGameButton();
    EXPECT_EQ(bridge->calls().size(), step);
  }
  bridge = std::make_shared<android::RecordingBridge>();
  provide<AndroidBridge>(bridge);
  bridge->failAtStep(2);
  // The panel of the last pass is still up and reaches the bridge just provided, so the bridge is
  // looked up at each action and not kept from the start. Step 2 is the reading of the current
  // activity.
  rate().OpenWiFiSettings();
  EXPECT_EQ(bridge->calls().size(), 2u);
}

TEST_F(Rating, WithoutABridgeTheActionsDoNothing) {
  provide<AndroidBridge>(nullptr);
  startPanel();
  show();
  rate().Email();
  rate().ShareGameButton();
  rate().OpenWiFiSettings();
  // The member still holds the recorder from SetUp, though it is no longer provided. Its empty
  // journal shows that no action reached it.
  EXPECT_TRUE(bridge->calls().empty());
}

TEST_F(Rating, ThanksAndCloseHideThePanel) {
  startPanel();
  show();
  // A low rating is needed first, since the thanks button is hidden until one to three stars are
  // given.
  press("Star2");
  press("ThanksBtn");
  EXPECT_FALSE(active("RatePanel"));
  show();
  press("Canvas/RatePanel/Card/CloseButton");
  EXPECT_FALSE(active("RatePanel"));
}

}  // namespace
}  // namespace tarn::test
