// Web addresses as the host reads them: links the user clicks, addresses of
// uploads and downloads, deep links. Input: the address, optionally a NUL and
// a base address to parse it against.

#include "murvane/url/url.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "utf8.hpp"

namespace url = murvane::url;

namespace {

void check(const url::Url& address) {
  const std::string href = address.href();
  // The serialisation is printable ASCII (spaces only inside an opaque path).
  for (const char c : href) {
    const auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u >= 0x20 && u < 0x7F);
    if (u == 0x20) FUZZ_CHECK(address.has_opaque_path());
  }
  FUZZ_CHECK(href.starts_with(address.protocol()));
  FUZZ_CHECK(address.href_without_fragment() + address.hash() == href ||
             (address.fragment() && address.fragment()->empty()));
  FUZZ_CHECK(address.is_special() == url::is_special_scheme(address.scheme()));
  if (address.port_number()) {
    FUZZ_CHECK(address.port_number() != url::default_port(address.scheme()));
  }
  // Parsing a serialisation gives the same address back.
  const auto again = url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(*again == address);
  FUZZ_CHECK(murvane::fuzz::is_utf8(address.origin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 2);
  if (input.size() == 1) {
    if (const auto address = url::parse(input[0])) check(*address);
    return 0;
  }
  const auto base = url::parse(input[1]);
  if (base) check(*base);
  const auto address = url::parse(input[0], base ? &*base : nullptr);
  if (address) {
    check(*address);
    // An absolute address does not depend on the base.
    if (!base) FUZZ_CHECK(url::parse(input[0]) == address);
  }
  return 0;
}
