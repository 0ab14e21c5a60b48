/*
 * Tests minisign signature checking against keys, signatures and an archive made by the real
 * minisign and tar tools, so both commands must be available when the tests run. The suite builds
 * all this material once in SetUpTestSuite. Each test then parses the public key and a signature
 * file and calls verify_minisign on bytes or verify_minisign_file on a path, expecting a
 * MinisignError whose message names the problem. One test follows a release from update manifest
 * through verification to extraction, and Base64 covers the strict decoder.
 */
#include "murvane/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "murvane/safe_archive.hpp"
#include "murvane/update_manifest.hpp"
#include "update_test_support.hpp"

namespace murvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run;

// Keys, an archive and its signatures made by the real minisign tool.
class MinisignTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests only read these files, apart from extra files they
  // write under new names.
  static void SetUpTestSuite() {
    dir_ = new test::ScratchDir();
    const auto& d = dir_->path();
    fs::create_directories(d / "app" / "bin");
    test::write_file(d / "app" / "bin" / "murvane", "#!/bin/sh\necho murvane\n");
    test::write_file(d / "app" / "README", std::string(100000, 'r'));
    run(d, "tar czf update.tar.gz -C app .");
    // Makes two key pairs without passwords, so the commands run unattended. The other pair signs
    // the same archive to test a foreign key.
    run(d, "minisign -G -W -p key.pub -s key.sec");
    run(d, "minisign -G -W -p other.pub -s other.sec");
    // Signs the archive twice with the same key and trusted comment: once in the default prehashed
    // form, and once with -l in the legacy form.
    run(d, "minisign -S -s key.sec -m update.tar.gz -x prehashed.minisig -t 'murvane 0.2.0'");
    run(d, "minisign -S -l -s key.sec -m update.tar.gz -x legacy.minisig -t 'murvane 0.2.0'");
    run(d, "minisign -S -s other.sec -m update.tar.gz -x other.minisig");
  }
  // The ScratchDir lives through a raw pointer for the whole suite, so it is deleted here after
  // all tests have run.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static fs::path path(std::string_view name) { return *dir_ / name; }
  static MinisignPublicKey key() { return parse_minisign_public_key(read_file(path("key.pub"))); }
  static std::vector<std::uint8_t> archive() {
    const auto text = read_file(path("update.tar.gz"));
    return {text.begin(), text.end()};
  }

  // The error verification (or reading) throws, or null when it passes.
  static std::optional<std::string> failure(const std::string& signature_text,
                                            std::vector<std::uint8_t> message) {
    // Parsing is inside the try as well, so malformed signature text comes back as a message just
    // like a failed check.
    try {
      verify_minisign(key(), parse_minisign_signature(signature_text), message);
      return std::nullopt;
    } catch (const MinisignError& error) {
      return error.what();
    }
  }

  static test::ScratchDir* dir_;
};

test::ScratchDir* MinisignTest::dir_ = nullptr;

// Splits on newlines, and a final newline adds no empty line, so a minisign file gives its four
// lines at indices 0 to 3.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Decodes a base64 line, changes its bytes and encodes it again.
std::string recode(const std::string& line, const std::function<void(std::string&)>& change) {
  auto bytes = decode_base64(line);
  EXPECT_TRUE(bytes.has_value()) << line;
  change(*bytes);
  return test::base64(*bytes);
}

TEST_F(MinisignTest, VerifiesBothSignatureFormsOfARealArchive) {
  const auto public_key = key();
  const auto comment_line = lines_of(read_file(path("key.pub")))[0];
  // The comment names the key id as a hex number (minisign drops leading zeros).
  ASSERT_TRUE(comment_line.starts_with("untrusted comment: minisign public key "));
  const auto shown = comment_line.substr(comment_line.rfind(' ') + 1);
  EXPECT_EQ(std::stoull(shown, nullptr, 16),
            std::stoull(minisign_key_id_text(public_key.key_id), nullptr, 16));

  for (const auto* name : {"prehashed.minisig", "legacy.minisig"}) {
    SCOPED_TRACE(name);
    const auto signature = parse_minisign_signature(read_file(path(name)));
    // Only the file signed with default options is prehashed; the one made with -l must report
    // false.
    EXPECT_EQ(signature.prehashed, std::string_view(name) == "prehashed.minisig");
    EXPECT_EQ(signature.key_id, public_key.key_id);
    EXPECT_EQ(signature.trusted_comment, "murvane 0.2.0");
    EXPECT_NO_THROW(verify_minisign(public_key, signature, archive()));
    EXPECT_NO_THROW(verify_minisign_file(public_key, signature, path("update.tar.gz")));
  }
}

TEST_F(MinisignTest, RefusesTamperingAndForeignKeys) {
  const auto prehashed = read_file(path("prehashed.minisig"));
  const auto prehashed_lines = lines_of(prehashed);
  const auto legacy = read_file(path("legacy.minisig"));
  auto changed_archive = archive();
  // Flipping the lowest bit of the middle byte changes the archive by a single bit, which both
  // signature forms must detect.
  changed_archive[changed_archive.size() / 2] ^= 0x01;

  const auto edit = [](const std::string& text, std::size_t line,
                       const std::function<void(std::string&)>& change) {
    auto lines = lines_of(text);
    change(lines[line]);
    return join_lines(lines);
  };

  struct Case {
    const char* name;
    std::string signature;
    std::vector<std::uint8_t> message;
    std::string error;
  };
  const Case cases[] = {
      {"one changed byte, prehashed", prehashed, changed_archive, "does not match its signature"},
      {"one changed byte, legacy", legacy, changed_archive, "does not match its signature"},
      {"signed with another key", read_file(path("other.minisig")), archive(), "was made with key"},
      {"changed trusted comment", edit(prehashed, 2, [](std::string& l) { l += "x"; }), archive(),
       "trusted comment does not match"},
      {"prehashed signature relabelled as legacy",
       edit(prehashed, 1,
            [](std::string& l) { l = recode(l, [](std::string& b) { b[1] = 'd'; }); }),
       archive(), "does not match its signature"},
      {"legacy signature relabelled as prehashed",
       edit(legacy, 1, [](std::string& l) { l = recode(l, [](std::string& b) { b[1] = 'D'; }); }),
       archive(), "does not match its signature"},
      {"signature one byte short",
       edit(prehashed, 1,
            [](std::string& l) { l = recode(l, [](std::string& b) { b.pop_back(); }); }),
       archive(), "decodes to 73 bytes instead of 74"},
      {"global signature one byte long",
       edit(prehashed, 3, [](std::string& l) { l = recode(l, [](std::string& b) { b += 'x'; }); }),
       archive(), "decodes to 65 bytes instead of 64"},
      {"unknown algorithm",
       edit(prehashed, 1,
            [](std::string& l) { l = recode(l, [](std::string& b) { b[0] = 'X'; }); }),
       archive(), "unknown algorithm"},
      {"bad base64", edit(prehashed, 1, [](std::string& l) { l[10] = '!'; }), archive(),
       "the signature line is not valid base64"},
      {"trusted comment line missing", edit(prehashed, 2, [](std::string& l) { l = "x"; }),
       archive(), "not a trusted comment"},
      {"three lines", join_lines({prehashed_lines.begin(), prehashed_lines.end() - 1}), archive(),
       "four lines"},
  };
  for (const auto& c : cases) {
    const auto error = failure(c.signature, c.message);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_NE(error->find(c.error), std::string::npos) << c.name << ": " << *error;
  }

  // The same refusal for the file on disk.
  test::write_file(path("changed.tar.gz"),
                   std::string(changed_archive.begin(), changed_archive.end()));
  EXPECT_THROW(
      verify_minisign_file(key(), parse_minisign_signature(prehashed), path("changed.tar.gz")),
      MinisignError);
}

TEST_F(MinisignTest, ReadsTheKeyFileOrItsKeyLine) {
  const auto file = read_file(path("key.pub"));
  const auto line = lines_of(file)[1];
  // A bare key line, and one ending in CRLF, parse to the same key as the whole file.
  EXPECT_EQ(parse_minisign_public_key(line).key, key().key);
  EXPECT_EQ(parse_minisign_public_key(line + "\r\n").key_id, key().key_id);
  EXPECT_NE(parse_minisign_public_key(read_file(path("other.pub"))).key, key().key);

  // Refused inputs: empty text, a key line behind a comment of the wrong form, a key line cut
  // short by four characters, and two key lines.
  for (const std::string& bad : {std::string(), "comment\n" + line + "\n",
                                 line.substr(0, line.size() - 4), line + "\n" + line + "\n"}) {
    EXPECT_THROW(parse_minisign_public_key(bad), MinisignError) << bad;
  }
  // A secret key file is not a public key.
  EXPECT_THROW(parse_minisign_public_key(read_file(path("key.sec"))), MinisignError);
}

// What installing does with a release: the manifest names the archive and
// carries its signature, the configured key checks it, and only then it is unpacked.
TEST_F(MinisignTest, AManifestsArchiveIsVerifiedAndUnpacked) {
  // The configured key is the whole key.pub file in base64. The manifest's signature field is
  // likewise a whole .minisig file in base64, under a platform entry keyed by target name.
  const auto configured_key = parse_configured_public_key(test::base64(read_file(path("key.pub"))));
  const std::vector<std::string> targets = {"linux-x86_64"};
  for (const auto* name : {"prehashed.minisig", "legacy.minisig", "other.minisig"}) {
    SCOPED_TRACE(name);
    const std::string manifest = R"({"version":"0.2.0","platforms":{"linux-x86_64":)"
                                 R"({"url":"https://x/update.tar.gz","signature":")" +
                                 test::base64(read_file(path(name))) + R"("}}})";
    const auto release = parse_update_manifest(manifest, targets);
    const auto target = path(std::string("installed-") + name);
    // A release signed with another key must be refused, and no extraction is attempted for it.
    if (std::string_view(name) == "other.minisig") {
      EXPECT_THROW(verify_minisign_file(configured_key, release.signature, path("update.tar.gz")),
                   MinisignError);
      continue;
    }
    verify_minisign_file(configured_key, release.signature, path("update.tar.gz"));
    extract_tar_gz(path("update.tar.gz"), target);
    EXPECT_EQ(read_file(target / "bin" / "murvane"), "#!/bin/sh\necho murvane\n");
  }
}

TEST(Base64, AcceptsOnlyTheCanonicalPaddedForm) {
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  // Only the standard alphabet with full padding and no whitespace is accepted. Unpadded or
  // over-padded text, padding in the middle and URL-safe characters all fail.
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zh==", std::nullopt},  // leftover bits set
      {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"Zm 9", std::nullopt},
      {"Zm-_", std::nullopt},  // URL alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace murvane
