// Names of files the user saves, as attachments from other users suggest them.

#include "murvane/transfer/file_name.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "utf8.hpp"

namespace transfer = murvane::transfer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = transfer::sanitize_file_name(murvane::fuzz::as_text(data, size));
  FUZZ_CHECK(!name.empty() && murvane::fuzz::is_utf8(name));
  // A single file name: no separators, nothing that names a directory.
  FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
  FUZZ_CHECK(name != "." && name != "..");
  FUZZ_CHECK(name.front() != '.' && name.back() != '.');
  FUZZ_CHECK(name.front() != ' ' && name.back() != ' ');
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u >= 0x20 && u != 0x7F);
  }
  // Bidirectional overrides and isolates (U+202A-U+202E, U+2066-U+2069).
  for (std::size_t at = name.find("\xE2\x80"); at != std::string::npos;
       at = name.find("\xE2\x80", at + 1)) {
    const auto next = static_cast<unsigned char>(name[at + 2]);
    FUZZ_CHECK(next < 0xAA || next > 0xAE);
  }
  for (std::size_t at = name.find("\xE2\x81"); at != std::string::npos;
       at = name.find("\xE2\x81", at + 1)) {
    const auto next = static_cast<unsigned char>(name[at + 2]);
    FUZZ_CHECK(next < 0xA6 || next > 0xA9);
  }
  // A clean name stays as it is.
  FUZZ_CHECK(transfer::sanitize_file_name(name) == name);
  return 0;
}
