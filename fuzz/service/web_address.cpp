// Addresses the link preview fetches: the address in a message, references in
// a page and redirect locations, resolved against the page's address.
// Input: the address, optionally a NUL and a reference to resolve against it.

#include "linkpreview/web_address.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"

namespace lp = murvane::service::linkpreview;

namespace {

void check_address(const lp::WebAddress& address) {
  FUZZ_CHECK(address.scheme == "http" || address.scheme == "https");
  FUZZ_CHECK(!address.host.empty());
  FUZZ_CHECK(address.port != 0);
  FUZZ_CHECK(!address.target.empty() && address.target.front() == '/');
  // What goes on the wire: no white space, controls or non-ASCII bytes.
  for (const std::string* part : {&address.host, &address.target}) {
    for (const char c : *part) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u > 0x20 && u < 0x7F && c != '#');
    }
  }
  const std::string authority = address.authority();
  FUZZ_CHECK(authority.find('@') == std::string::npos && authority.find('/') == std::string::npos);
  // Written out and read again, an address is the same address.
  const std::string text = address.to_string();
  const auto again = lp::parse_web_address(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->to_string() == text);
  FUZZ_CHECK(again->scheme == address.scheme && again->host == address.host &&
             again->port == address.port && again->target == address.target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 2);
  const auto address = lp::parse_web_address(input[0]);
  if (address) check_address(*address);
  if (input.size() < 2) return 0;
  static const auto fallback = lp::parse_web_address("https://example.test/dir/page?q=1");
  const lp::WebAddress& base = address ? *address : *fallback;
  if (const auto resolved = lp::resolve_reference(base, input[1])) check_address(*resolved);
  return 0;
}
