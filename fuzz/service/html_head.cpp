// Fetched pages as the link preview reads them: the charset from the
// Content-Type header or the page itself, the head's metadata, the texts
// cleaned for display and the image address resolved against the page.
// Input: the Content-Type value, a NUL, the page's bytes.

#include "linkpreview/html_head.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "linkpreview/web_address.hpp"
#include "utf8.hpp"

namespace lp = murvane::service::linkpreview;
using murvane::fuzz::is_utf8;
using murvane::fuzz::utf8_code_points;

namespace {

void check_clean(const std::optional<std::string>& raw, std::size_t max_chars) {
  if (!raw) return;
  FUZZ_CHECK(is_utf8(*raw));
  const auto text = lp::clean_text(*raw, max_chars);
  if (!text) return;
  const auto count = utf8_code_points(*text);
  FUZZ_CHECK(count && *count > 0 && *count <= max_chars);
  FUZZ_CHECK(text->front() != ' ' && text->back() != ' ');
  FUZZ_CHECK(text->find("  ") == std::string::npos);
  for (const char c : *text) {
    const auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u >= 0x20 && u != 0x7F);
  }
  // Cleaning is stable: clean text stays as it is (when it is not cut).
  if (*count < max_chars) FUZZ_CHECK(lp::clean_text(*text, max_chars) == text);
}

void check_address(const lp::WebAddress& address) {
  FUZZ_CHECK(address.scheme == "http" || address.scheme == "https");
  FUZZ_CHECK(!address.host.empty() && !address.target.empty() && address.target.front() == '/');
  // Written out and read again, an address is the same address.
  const std::string text = address.to_string();
  const auto again = lp::parse_web_address(text);
  FUZZ_CHECK(again && again->to_string() == text);
  FUZZ_CHECK(again->host == address.host && again->port == address.port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 2);
  const std::string_view content_type = input.size() > 1 ? input[0] : std::string_view{};
  const std::string_view html = input.back();

  std::string charset = lp::charset_of_content_type(content_type);
  if (charset.empty()) charset = lp::scan_html_head(html).declared_charset.value_or("utf-8");
  const std::string text = lp::to_utf8(html, charset);
  FUZZ_CHECK(is_utf8(text));
  const lp::PageMetadata meta = lp::scan_html_head(text);

  check_clean(meta.og_title, 300);
  check_clean(meta.twitter_title, 300);
  check_clean(meta.title, 300);
  check_clean(meta.og_description, 16);
  check_clean(meta.meta_description, 1);
  check_clean(meta.og_site_name, 2);

  static const auto page = lp::parse_web_address("https://example.test/a/b?c=d");
  FUZZ_CHECK(page.has_value());
  lp::WebAddress base = *page;
  if (meta.base_href) {
    if (auto declared = lp::resolve_reference(*page, *meta.base_href)) {
      check_address(*declared);
      base = std::move(*declared);
    }
  }
  for (const auto* image : {&meta.og_image, &meta.twitter_image}) {
    if (!*image) continue;
    if (const auto resolved = lp::resolve_reference(base, **image)) check_address(*resolved);
  }
  return 0;
}
