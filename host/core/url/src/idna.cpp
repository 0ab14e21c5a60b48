// Domain to ASCII. Plain ASCII domains without punycode labels only need
// lower-casing; everything else goes through libidn2's UTS #46 processing.
#include <idn2.h>

#include <memory>

#include "host_parser.h"
#include "murvane/url/percent_encoding.h"

namespace murvane::url::detail {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_punycode_label(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The four characters that UTS #46 transitional and non-transitional
// processing treat differently: U+00DF, U+03C2, U+200C and U+200D.
bool has_deviation_character(std::string_view label) {
  return label.find("\xC3\x9F") != std::string_view::npos ||
         label.find("\xCF\x82") != std::string_view::npos ||
         label.find("\xE2\x80\x8C") != std::string_view::npos ||
         label.find("\xE2\x80\x8D") != std::string_view::npos;
}

std::optional<std::string> call_idn2(const std::string& input, int flags, int* rc) {
  char* raw = nullptr;
  *rc = idn2_to_ascii_8z(input.c_str(), &raw, flags);
  const std::unique_ptr<char, decltype(&idn2_free)> output(raw, &idn2_free);
  if (*rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output.get());
}

// libidn2's non-transitional mode also applies the IDNA2008 code point
// classes, which reject symbols (such as U+2603) that UTS #46 allows. Its
// transitional mode validates with the UTS #46 table instead and only differs
// in how it maps the deviation characters, so a label without them that fails
// only on that class gets a second, transitional pass.
std::optional<std::string> label_to_ascii(std::string_view label) {
  if (label.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(label);
  int rc = 0;
  auto result = call_idn2(input, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT, &rc);
  if (!result && rc == IDN2_DISALLOWED && !has_deviation_character(label)) {
    result = call_idn2(input, IDN2_TRANSITIONAL | IDN2_NFC_INPUT, &rc);
  }
  return result;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!is_valid_utf8(domain)) return std::nullopt;
  // Labels are converted one by one so that plain ASCII labels never meet
  // libidn2's hyphen and length rules, which the address syntax does not have.
  std::string result;
  result.reserve(domain.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (is_ascii(label) && !is_punycode_label(label)) {
      for (char c : label) result += ascii_lower(c);
    } else {
      auto converted = label_to_ascii(label);
      if (!converted) return std::nullopt;
      result += *converted;
    }
    if (dot == std::string_view::npos) break;
    result += '.';
    start = dot + 1;
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace murvane::url::detail
