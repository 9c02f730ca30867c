/*
 * Turns bridge arguments into readable log text and a mail draft into one mailto: address. For the
 * address, line breaks are normalised first, then each part is percent-encoded, and only then are
 * the separators added, so user text cannot be mistaken for them.
 */
#include "services/android/bridge_text.h"

#include <cstdio>

namespace tarn::android {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, because a signed char would make UTF-8 bytes negative and send them into the control
  // character branch below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string formatArgs(const AndroidArgs& args, const std::function<std::string(AndroidRef)>& label) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    const auto& arg = args[i];
    if (auto s = std::get_if<std::string>(&arg)) {
      out += quoted(*s);
    } else if (auto list = std::get_if<std::vector<std::string>>(&arg)) {
      out += "[";
      for (std::size_t k = 0; k < list->size(); ++k) out += (k ? ", " : "") + quoted((*list)[k]);
      out += "]";
    } else if (auto ref = std::get_if<AndroidRef>(&arg)) {
      out += label(*ref);
    } else if (auto b = std::get_if<bool>(&arg)) {
      out += *b ? "true" : "false";
    } else if (auto n = std::get_if<int>(&arg)) {
      out += std::to_string(*n);
    }
  }
  return out;
}

// Works byte by byte, so a two-byte UTF-8 letter such as C3 A9 becomes %C3%A9.
std::string percentEncode(std::string_view text, bool keepAt) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || (keepAt && c == '@');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

// Makes every line break CR LF. The CR of an existing pair is skipped and its LF writes both, so
// pairs are not doubled; a lone CR or LF also becomes a pair.
std::string crlf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') out += "\r\n";
    else out += text[i];
  }
  return out;
}

// A comma inside an address becomes %2C, which keeps it apart from the joining commas.
std::string addressList(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    if (a.empty()) continue;
    if (!out.empty()) out += ',';
    out += percentEncode(a, true);
  }
  return out;
}

}  // namespace

std::string mailtoAddress(const MailDraft& draft) {
  std::string url = "mailto:" + addressList(draft.to);
  // The first field that is not empty takes '?', later ones '&'. With only a subject "Hi there"
  // the address ends in ?subject=Hi%20there.
  char sep = '?';
  auto field = [&](std::string_view name, const std::string& value) {
    if (value.empty()) return;
    url += sep;
    url += name;
    url += '=';
    url += value;
    sep = '&';
  };
  field("cc", addressList(draft.cc));
  field("bcc", addressList(draft.bcc));
  field("subject", percentEncode(crlf(draft.subject)));
  field("body", percentEncode(crlf(draft.body)));
  return url;
}

}  // namespace tarn::android
