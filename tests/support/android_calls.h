#pragma once
// The recording bridge's lines for the rating panel's intents, as the device would be asked for
// them; the bridge's own tests and the rating panel's tests expect the same calls.
#include <string>
#include <string_view>
#include <vector>

#include "platform/android.h"

namespace tarn::test {

/// The feedback mail to `address`, step by step up to the start of the activity.
inline std::vector<std::string> feedbackMailCalls(std::string_view address) {
  const std::string player(kAndroidPlayerClass);
  return {
      "class android.content.Intent",
      "get android.content.Intent.ACTION_SENDTO",
      "new android.content.Intent(\"android.intent.action.SENDTO\")",
      "class android.net.Uri",
      "static android.net.Uri.parse(\"mailto:\")",
      "call intent.setData(parse)",
      "get android.content.Intent.EXTRA_SUBJECT",
      "call intent.putExtra(\"android.intent.extra.SUBJECT\", \"Tarnwick Feedback\")",
      "get android.content.Intent.EXTRA_EMAIL",
      "call intent.putExtra(\"android.intent.extra.EMAIL\", [\"" + std::string(address) + "\"])",
      "get android.content.Intent.EXTRA_TEXT",
      "call intent.putExtra(\"android.intent.extra.TEXT\", \"Please Type Your Feedback!\")",
      "class " + player,
      "get " + player + ".currentActivity",
      "call currentActivity.startActivity(intent)",
  };
}

/// What follows a whole feedback mail: the activity, the player class, the intent and the intent
/// class are released; the URI class and the URI are left to the bridge's own clean-up.
inline std::vector<std::string> feedbackMailReleases() {
  const std::string player(kAndroidPlayerClass);
  return {"release currentActivity", "release " + player, "release intent", "release android.content.Intent"};
}

/// The share through the chooser, its one text extra ending in `storeLink`.
inline std::vector<std::string> shareCalls(std::string_view storeLink) {
  const std::string player(kAndroidPlayerClass);
  return {
      "class android.content.Intent",
      "new android.content.Intent()",
      "get android.content.Intent.ACTION_SEND",
      "call intent.setAction(\"android.intent.action.SEND\")",
      "get android.content.Intent.EXTRA_TEXT",
      "call intent.putExtra(\"android.intent.extra.TEXT\", \"Check out This Amazing Game. I played it and Enjoyed it. "
      "You have to try this now...\\n" + std::string(storeLink) + "\")",
      "call intent.setType(\"text/plain\")",
      "class " + player,
      "get " + player + ".currentActivity",
      "static android.content.Intent.createChooser(intent, \"Share Game With Friends...\")",
      "call currentActivity.startActivity(createChooser)",
  };
}

}  // namespace tarn::test
