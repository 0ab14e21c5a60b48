// HTTP request targets as the router splits them: path and query, the
// fragment dropped, escapes decoded, query parameters looked up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "http/url.hpp"

namespace http = murvane::service::http;

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether every '%' starts a two-digit escape.
bool escapes_well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

std::string encode_all(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto target = murvane::fuzz::as_text(data, size);
  const auto split = http::split_target(target);
  // Both halves are pieces of the target before any '#', the path has no '?'.
  const std::string_view before_fragment = target.substr(0, target.find('#'));
  FUZZ_CHECK(split.path.find('?') == std::string_view::npos);
  FUZZ_CHECK(split.path.find('#') == std::string_view::npos &&
             split.query.find('#') == std::string_view::npos);
  FUZZ_CHECK(before_fragment.starts_with(split.path) && before_fragment.ends_with(split.query));

  const auto decoded = http::percent_decode(split.path);
  FUZZ_CHECK(decoded.has_value() == escapes_well_formed(split.path));
  if (decoded) {
    FUZZ_CHECK(decoded->size() <= split.path.size());
    // Escaping every byte and decoding gives the bytes back.
    FUZZ_CHECK(http::percent_decode(encode_all(*decoded)) == decoded);
  }

  for (const std::string_view name : {"token", "q", ""}) {
    const auto value = http::query_param(split.query, name);
    if (value) FUZZ_CHECK(value->size() <= split.query.size());
  }
  return 0;
}
