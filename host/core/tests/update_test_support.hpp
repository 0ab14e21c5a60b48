/*
 * Helpers for the updater tests. ScratchDir owns a fresh temporary folder for one test and deletes
 * it, with everything in it, when it goes out of scope. run executes a shell command in such a
 * folder. read_file and write_file move whole files as raw bytes. base64 encodes fixtures such as
 * signature and key files.
 */
#pragma once

// Helpers of the updater tests: a scratch folder, shell commands and base64.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace murvane::test {

class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the six trailing X characters in place, so it needs a writable buffer,
    // which std::string::data provides.
    std::string pattern = (std::filesystem::temp_directory_path() / "murvane-upd-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; if removal fails, the folder is
    // simply left behind.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command in `dir`; the paths used by the tests hold no quotes.
inline void run(const std::filesystem::path& dir, const std::string& command) {
  // The parentheses run the command in a subshell, so the redirection silences every part of a
  // compound command.
  const std::string line = "cd '" + dir.string() + "' && (" + command + ") >/dev/null 2>&1";
  // ASSERT_EQ in a void helper returns only from run; the caller goes on unless it checks for a
  // fatal failure.
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps the bytes exactly as stored, with no newline translation.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto byte = [&](std::size_t at) {
      return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
    };
    // Worked: for the single byte "a" (97) the group is 97 << 16. Its top two six-bit fields are
    // 24 and 16, giving "YQ", and the two missing bytes become "==", so the result is "YQ==".
    const unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // Missing bytes are read as zero, but their output characters are replaced by '=' padding.
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace murvane::test
