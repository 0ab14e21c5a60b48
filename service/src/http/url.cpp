/*
 * Splits request targets into path and query, decodes percent escapes and reads one named value
 * out of a query string, with query_param decoding through percent_decode and hex_value.
 */
#include "http/url.hpp"

namespace murvane::service::http {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any other character marks the escape as malformed.
  return -1;
}
}  // namespace

SplitTarget split_target(std::string_view target) {
  // The fragment is cut first, so a '?' after '#' never splits: "/a?x=1#f?g" gives path "/a" and
  // query "x=1".
  if (const auto hash = target.find('#'); hash != std::string_view::npos) {
    target = target.substr(0, hash);
  }
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters, so a trailing "%4" fails instead of reading past the
    // text.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    std::string raw(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // '+' becomes a space before decoding, so "x+y%2B" yields "x y+".
    for (char& c : raw) {
      if (c == '+') c = ' ';
    }
    return percent_decode(raw);
  }
  return std::nullopt;
}

}  // namespace murvane::service::http
