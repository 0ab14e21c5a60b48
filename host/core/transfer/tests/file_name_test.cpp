/*
 * Tests for sanitize_file_name and target_path_to_string. Parameterised suites feed input and
 * expected pairs grouped by theme. An on-disk test writes each sanitised name into a fresh
 * temporary directory and checks that the file lands directly in it.
 */
#include "murvane/transfer/file_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace murvane::transfer {
namespace {

// One row: the raw name and the exact name sanitize_file_name must return.
struct NameCase {
  std::string input;
  std::string expected;
};

class SanitizeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeFileName, GivesExpectedName) {
  EXPECT_EQ(sanitize_file_name(GetParam().input), GetParam().expected);
}

// "NUL" has no dot, so its whole text is the stem. "COM10.txt" has a five-character stem and is
// not reserved. "..name. ." loses its dots and spaces only in the second trim.
INSTANTIATE_TEST_SUITE_P(
    DocumentedExamples, SanitizeFileName,
    ::testing::Values(NameCase{"  report?.pdf  ", "report_.pdf"}, NameCase{"...", "murvane-ek"},
                      NameCase{"a/b:c", "a_b_c"}, NameCase{"NUL", "_NUL"},
                      NameCase{"lpt9.log", "_lpt9.log"}, NameCase{"COM10.txt", "COM10.txt"},
                      NameCase{"\t\t\t", "murvane-ek"}, NameCase{"..name. .", "name"},
                      NameCase{"con.txt", "_con.txt"}, NameCase{"Com1", "_Com1"},
                      NameCase{"con.tar.gz", "con.tar.gz"},
                      NameCase{"x\"*<>?|y.png", "x______y.png"}));

// The explicit length keeps the NUL, which a plain literal would end at. The literals are split so
// that a hex escape cannot swallow a following hex-digit letter such as 'b'.
INSTANTIATE_TEST_SUITE_P(ControlAndWhiteSpace, SanitizeFileName,
                         ::testing::Values(NameCase{std::string("a\0b", 3), "ab"},
                                           NameCase{"a\x1F\x7F"
                                                    "b",
                                                    "ab"},
                                           NameCase{"a\xC2\x85\xC2\x9F"
                                                    "b",
                                                    "ab"},
                                           NameCase{"line\nbreak.txt", "linebreak.txt"},
                                           NameCase{"\xE3\x80\x80name\xC2\xA0", "name"},
                                           NameCase{"\x01 .hidden", "hidden"},
                                           NameCase{"\xC3\xB6zet \xC5\x9Fubat.pdf",
                                                    "\xC3\xB6zet \xC5\x9Fubat.pdf"},
                                           NameCase{"a\xFF"
                                                    "b",
                                                    "a\xEF\xBF\xBD"
                                                    "b"}));

// U+202E would show "invoice\u202Egpj.exe" as "invoiceexe.jpg".
INSTANTIATE_TEST_SUITE_P(
    BidiControls, SanitizeFileName,
    ::testing::Values(NameCase{"invoice\xE2\x80\xAEgpj.exe", "invoicegpj.exe"},
                      NameCase{"\xE2\x81\xA6"
                               "a\xE2\x81\xA9.txt",
                               "a.txt"},
                      NameCase{"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
                               "murvane-ek"},
                      NameCase{"\xE2\x81\xA7\xE2\x81\xA8 .", "murvane-ek"},
                      // Right-to-left marks are ordinary text and stay.
                      NameCase{"\xE2\x80\x8F"
                               "x",
                               "\xE2\x80\x8F"
                               "x"}));

// "../../etc/passwd" first becomes ".._.._etc_passwd", and trimming the leading dots leaves
// "_.._etc_passwd". "/" gives "_" because '_' is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    PathLikeNames, SanitizeFileName,
    ::testing::Values(NameCase{"../../etc/passwd", "_.._etc_passwd"}, NameCase{"a/b\\c", "a_b_c"},
                      NameCase{"CON", "_CON"}, NameCase{"", "murvane-ek"},
                      NameCase{".", "murvane-ek"}, NameCase{"..", "murvane-ek"},
                      NameCase{" . . ", "murvane-ek"}, NameCase{"/", "_"},
                      NameCase{"/etc/", "_etc_"},
                      NameCase{"C:\\Windows\\system.ini", "C__Windows_system.ini"},
                      NameCase{"~/.ssh/id_rsa", "~_.ssh_id_rsa"}));

// Writing each sanitised name under a directory must create a file directly in
// that directory, whatever the name asked for.
TEST(SanitizeFileNameOnDisk, NameNeverChoosesADirectory) {
  // The process id makes the directory name differ between concurrent runs; removing it first
  // starts from an empty directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("murvane-name-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string inputs[] = {
      "../../etc/passwd", "a/b\\c",       "CON",   "",  "...",      "..", "/", "./", "../",
      ".\\..\\x",         "sub/../../up", "\t/\t", "~", "a\nb/../c"};
  for (const std::string& input : inputs) {
    const std::string name = sanitize_file_name(input);
    // ASSERT inside the loop ends the test at the first input that breaks it.
    ASSERT_FALSE(name.empty()) << input;
    EXPECT_EQ(name.find('/'), std::string::npos) << input;
    EXPECT_EQ(name.find('\\'), std::string::npos) << input;
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    const std::filesystem::path target = dir / name;
    // The temporary stream is closed at the end of the statement, so the file exists before it is
    // checked.
    std::ofstream(target) << "x";
    ASSERT_TRUE(std::filesystem::is_regular_file(target)) << input;
    // canonical resolves links on both sides, so a temporary directory reached through a symlink
    // still compares equal.
    EXPECT_EQ(std::filesystem::canonical(target).parent_path(), std::filesystem::canonical(dir))
        << input;
  }
  std::filesystem::remove_all(dir);
}

TEST(TargetPathToString, KeepsValidUtf8AndReplacesInvalidBytes) {
  // The literal is split because 'e' is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(target_path_to_string("/home/ay\xC5\x9F"
                                  "e/\xC3\xB6zet.pdf"),
            "/home/ay\xC5\x9F"
            "e/\xC3\xB6zet.pdf");
  EXPECT_EQ(target_path_to_string("/tmp/a\xFF\xFE"
                                  "b.txt"),
            "/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b.txt");
  // A truncated sequence is one replacement, then the text goes on.
  EXPECT_EQ(target_path_to_string("/tmp/\xE2\x82x"), "/tmp/\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace murvane::transfer
