/*
 * Handles the star rating and hands mail, sharing and settings over to Android. GiveRating both
 * draws the stars and stores them, and Start feeds it the stored value to restore the panel. The
 * Android actions follow one pattern: reach the bridge, build an Intent, find the current activity
 * and start the Intent from it. Each step needs the result of earlier ones, so a failed step ends
 * the action before anything is launched. Without a bridge these actions do nothing.
 */
#include "menu/rate_us.h"

#include <optional>

#include "menu/build_settings.h"
#include "platform/android.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/system.h"

namespace tarn::game {

namespace {

constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kUri = "android.net.Uri";

/// The game's current activity, through the engine's Android player class.
struct Activity {
  // Kept beside the activity so that the caller can release both.
  std::optional<AndroidRef> playerClass;
  std::optional<AndroidRef> activity;
  // Tests the activity alone: a false value can still hold the player class, which is why
  // SendEmail checks the two separately when releasing.
  explicit operator bool() const { return activity.has_value(); }
};

Activity currentActivity(AndroidBridge& bridge) {
  Activity a;
  a.playerClass = bridge.findClass(kAndroidPlayerClass);
  if (a.playerClass) a.activity = bridge.getStaticObject(*a.playerClass, kAndroidCurrentActivityField);
  return a;
}

}  // namespace

void RateUs::Bind(Binder<RateUs>& b) {
  b.op("GiveRating", &RateUs::GiveRating);
  b.op("Visit", &RateUs::Visit);
  b.op("Email", &RateUs::Email);
  b.op("ShareGameButton", &RateUs::ShareGameButton);
  b.op("OpenWiFiSettings", &RateUs::OpenWiFiSettings);
}

void RateUs::Start() {
  rating = PlayerPrefs::GetInt("Rating");
  // With nothing stored the rating is 0, so no star or button is touched and the panel stays as
  // the scene set it.
  GiveRating(rating);
}

void RateUs::GiveRating(int r) {
  // A value below 1 skips the drawing but is still stored.
  if (r >= 1) {
    // Star positions count from 1 to match the rating. With r = 3 and five stars, the first three
    // are lit and the other two dull.
    int i = 1;
    for (const Ref<Image>& star : stars) {
      if (Image* img = star.get()) {
        img->sprite = DullSprite;
        if (i <= r) img->sprite = ActiveSprite;
      }
      // Counts empty handles too, so a missing star does not shift the ones after it.
      ++i;
    }
    // 3 shows thanks and hides visit; 4 does the reverse. Exactly one of the two is shown.
    bool thanks = r <= 3;
    if (GameObject* t = ThanksBtn.get()) t->SetActive(thanks);
    if (GameObject* v = VisitBtn.get()) v->SetActive(!thanks);
  }
  rating = r;
  PlayerPrefs::SetInt("Rating", r);
}

void RateUs::Visit() {
  auto* network = Services::get<Network>();
  // A missing network service counts as offline, and the press then does nothing.
  if (!network || network->internetReachability() == Reachability::NotReachable) return;
  // This is the panel's own field, set by the scene, and not the function of the same name in
  // `build`.
  if (auto* opener = Services::get<UrlOpener>()) opener->openURL(RateUsLink);
}

void RateUs::Email() {
  SendEmail(std::string(build::SupportAddress()), "Tarnwick Feedback", "Please Type Your Feedback!");
}

void RateUs::SendEmail(const std::string& emailAddress, const std::string& emailTitle, const std::string& emailBody) {
  AndroidBridge* bridge = Services::get<AndroidBridge>();
  if (!bridge) return;
  std::optional<AndroidRef> intentClass, intent;
  Activity current;
  // Every step stops the mail at the first failure (the bridge has logged it); what is held so
  // far is released on the way out either way.
  [&] {
    // The class is needed besides the object because the action and extra names are read from its
    // static fields.
    intentClass = bridge->findClass(kIntent);
    if (!intentClass) return;
    auto sendTo = bridge->getStaticString(*intentClass, "ACTION_SENDTO");
    if (!sendTo) return;
    intent = bridge->newObject(kIntent, {*sendTo});
    if (!intent) return;
    auto uriClass = bridge->findClass(kUri);
    if (!uriClass) return;
    // ACTION_SENDTO with a "mailto:" address limits the choice to mail applications. The address
    // is left out here and travels in EXTRA_EMAIL.
    auto uri = bridge->callStaticObject(*uriClass, "parse", {std::string("mailto:")});
    if (!uri) return;
    if (!bridge->call(*intent, "setData", {*uri})) return;
    auto subject = bridge->getStaticString(*intentClass, "EXTRA_SUBJECT");
    if (!subject || !bridge->call(*intent, "putExtra", {*subject, emailTitle})) return;
    auto recipients = bridge->getStaticString(*intentClass, "EXTRA_EMAIL");
    // Android expects EXTRA_EMAIL to be an array of strings, so even a single address goes in a
    // list.
    if (!recipients || !bridge->call(*intent, "putExtra", {*recipients, std::vector<std::string>{emailAddress}})) return;
    auto text = bridge->getStaticString(*intentClass, "EXTRA_TEXT");
    if (!text || !bridge->call(*intent, "putExtra", {*text, emailBody})) return;
    current = currentActivity(*bridge);
    if (!current) return;
    bridge->call(*current.activity, "startActivity", {*intent});
  }();
  // Runs after the launch call has returned, when the handles are no longer needed. Each is tested
  // because the steps may have stopped before it was obtained.
  if (current.activity) bridge->release(*current.activity);
  if (current.playerClass) bridge->release(*current.playerClass);
  if (intent) bridge->release(*intent);
  if (intentClass) bridge->release(*intentClass);
}

void RateUs::ShareGameButton() {
  AndroidBridge* bridge = Services::get<AndroidBridge>();
  if (!bridge) return;
  auto intentClass = bridge->findClass(kIntent);
  if (!intentClass) return;
  // Created empty; the action is set in the next step, where SendEmail passes it to the
  // constructor.
  auto intent = bridge->newObject(kIntent, {});
  if (!intent) return;
  auto send = bridge->getStaticString(*intentClass, "ACTION_SEND");
  if (!send || !bridge->call(*intent, "setAction", {*send})) return;
  auto text = bridge->getStaticString(*intentClass, "EXTRA_TEXT");
  std::string shareText = "Check out This Amazing Game. I played it and Enjoyed it. You have to try this now...\n" +
                          std::string(build::StorePageLink());
  if (!text || !bridge->call(*intent, "putExtra", {*text, shareText})) return;
  // Android matches ACTION_SEND to applications by content type, so plain text brings up those
  // that accept text.
  if (!bridge->call(*intent, "setType", {std::string("text/plain")})) return;
  Activity current = currentActivity(*bridge);
  if (!current) return;
  // createChooser wraps the share intent in a new one. That wrapper must be started for the titled
  // list of applications to appear.
  auto chooser = bridge->callStaticObject(*intentClass, "createChooser", {*intent, std::string("Share Game With Friends...")});
  if (!chooser) return;
  bridge->call(*current.activity, "startActivity", {*chooser});
}

void RateUs::OpenWiFiSettings() {
  AndroidBridge* bridge = Services::get<AndroidBridge>();
  if (!bridge) return;
  Activity current = currentActivity(*bridge);
  if (!current) return;
  // A settings screen needs only its action name, so no data or extras are added.
  auto intent = bridge->newObject(kIntent, {std::string("android.settings.WIFI_SETTINGS")});
  if (!intent) return;
  bridge->call(*current.activity, "startActivity", {*intent});
}

}  // namespace tarn::game
