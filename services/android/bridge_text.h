#pragma once
// Readable text for bridge calls (the recording bridge's lines, the desktop bridge's errors),
// and the mailto: address that the desktop makes of a mail intent.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android.h"

namespace tarn::android {

/// `text` in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

/// The arguments as a comma-separated list; references are shown through `label`.
std::string formatArgs(const AndroidArgs& args, const std::function<std::string(AndroidRef)>& label);

/// Percent-encodes everything but the unreserved characters (and '@' when `keepAt`).
std::string percentEncode(std::string_view text, bool keepAt = false);

/// The parts of a mail to hand to the system's mail handler.
struct MailDraft {
  std::vector<std::string> to;  ///< addresses, plain
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
};

/// A mailto: address carrying the whole draft; line breaks of the body travel as %0D%0A.
std::string mailtoAddress(const MailDraft& draft);

}  // namespace tarn::android
