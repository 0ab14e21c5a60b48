/*
 * These functions check account inputs against fixed character rules and turn a User-Agent string
 * into a short device label. The username and email checks test each byte against plain ASCII
 * ranges and lists, so any non-ASCII byte fails them. device_label finds a browser and a system by
 * substring matches tried in a fixed priority order, then joins whichever of the two it found.
 */
#include "accounts/account_rules.hpp"

namespace murvane::service::accounts {

namespace {
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_alnum(char c) { return is_lower_alnum(c) || (c >= 'A' && c <= 'Z'); }
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
}  // namespace

bool is_valid_username(std::string_view username) {
  if (username.size() < kUsernameMin || username.size() > kUsernameMax) return false;
  // The flag also catches the end of the name: the return below rejects a name that ends in a
  // separator. For example, "a..b" fails at the second '.', "ab_" fails at the end, and "a.b-c"
  // passes.
  bool previous_separator = true;  // no separator may open the name
  for (const char c : username) {
    if (is_lower_alnum(c)) {
      previous_separator = false;
    } else if (c == '.' || c == '_' || c == '-') {
      if (previous_separator) return false;
      previous_separator = true;
    } else {
      return false;
    }
  }
  return !previous_separator;
}

bool is_valid_email(std::string_view email) {
  if (email.size() > kEmailMax) return false;
  const auto at = email.find('@');
  // A second '@' anywhere after the first one rejects the address, so it has exactly one.
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view local = email.substr(0, at);
  const std::string_view domain = email.substr(at + 1);
  if (local.empty() || local.size() > 64) return false;
  for (const char c : local) {
    const auto u = static_cast<unsigned char>(c);
    // Spaces, control bytes, DEL and the listed specials are refused. Other printable characters,
    // such as '+', are allowed in the local part.
    if (u <= 0x20 || u == 0x7F || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' ||
        c == ';' || c == ':' || c == '\\' || c == '"' || c == '[' || c == ']') {
      return false;
    }
  }
  if (local.front() == '.' || local.back() == '.' || contains(local, "..")) return false;
  int labels = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = domain.find('.', start);
    // A trailing or doubled dot gives an empty label, which the next check rejects. For example,
    // "a@b..c" stops at the empty second label.
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!is_alnum(c) && c != '-') return false;
    }
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

std::string device_label(std::string_view ua) {
  if (ua.empty()) return {};
  std::string app;
  // The order matters because the first match wins. A string that holds both "Edg/" and "Chrome/"
  // is named Edge, and one that holds both "Chrome/" and "Safari/" is named Chrome.
  if (contains(ua, "Murvane") || contains(ua, "QtWebEngine")) {
    app = "Murvane desktop";
  } else if (contains(ua, "Edg/")) {
    app = "Edge";
  } else if (contains(ua, "OPR/")) {
    app = "Opera";
  } else if (contains(ua, "Firefox/")) {
    app = "Firefox";
  } else if (contains(ua, "Chrome/") || contains(ua, "Chromium/")) {
    app = "Chrome";
  } else if (contains(ua, "Safari/")) {
    app = "Safari";
  }
  std::string os;
  // A string that contains both "iPhone" and "Mac OS X" is labelled iOS, and "Android" is tested
  // before "Linux" for the same reason.
  if (contains(ua, "iPhone") || contains(ua, "iPad")) {
    os = "iOS";
  } else if (contains(ua, "Android")) {
    os = "Android";
  } else if (contains(ua, "Windows")) {
    os = "Windows";
  } else if (contains(ua, "Mac OS X") || contains(ua, "Macintosh")) {
    os = "macOS";
  } else if (contains(ua, "CrOS")) {
    os = "ChromeOS";
  } else if (contains(ua, "Linux")) {
    os = "Linux";
  }
  if (app.empty() && os.empty()) return {};
  // With no known app, a Linux user agent gives "Browser on Linux".
  if (app.empty()) return "Browser on " + os;
  if (os.empty()) return app;
  return app + " on " + os;
}

}  // namespace murvane::service::accounts
