/*
 * Tests extract_tar_gz, which unpacks a gzip-compressed tar archive into a folder that must not
 * exist yet. It enforces limits on file size, total size and entry count, and returns counts of
 * files and bytes. Every refusal throws ArchiveError. refusal() also checks that nothing was left
 * below the test root, not even a partly written target folder. SetUp writes a small application
 * tree with a set-user-id script, a 3000-byte icon and a README, which the tests pack with tar in
 * different ways.
 */
#include "murvane/safe_archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "update_test_support.hpp"

namespace murvane {
namespace {

namespace fs = std::filesystem;
using test::run;

// Every archive is made by GNU tar from real files in `work`; the unpacking
// goes to `out` inside `root`, so a write outside it would land in `root`.
class SafeArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(work() / "app" / "bin");
    fs::create_directories(work() / "app" / "share" / "icons");
    test::write_file(work() / "app" / "bin" / "murvane", "#!/bin/sh\necho hi\n");
    // 04755 adds set-user-id to rwxr-xr-x, so the unpacking test can check that the executable bit
    // survives and set-user-id does not.
    fs::permissions(work() / "app" / "bin" / "murvane", fs::perms(04755));
    test::write_file(work() / "app" / "share" / "icons" / "murvane.png", std::string(3000, 'p'));
    test::write_file(work() / "app" / "README", "read me\n");
  }

  fs::path work() const { return root_ / "work"; }
  fs::path out() const { return root_ / "out"; }
  fs::path archive() const { return root_ / "a.tar.gz"; }

  // Everything below `root` that is not in the folders the test made itself.
  std::vector<std::string> strays() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root_.path())) {
      const auto relative = item.path().lexically_relative(root_.path()).string();
      // The archive and the work tree are expected; anything else, including the out folder
      // itself, counts as left behind.
      if (relative == "a.tar.gz" || relative.starts_with("work")) continue;
      found.push_back(relative);
    }
    return found;
  }

  // The refusal's message; checks that nothing was left behind.
  std::string refusal(const ArchiveLimits& limits = {}) {
    try {
      extract_tar_gz(archive(), out(), limits);
    } catch (const ArchiveError& error) {
      EXPECT_EQ(strays(), std::vector<std::string>{});
      return error.what();
    }
    ADD_FAILURE() << "the archive was unpacked";
    return "";
  }

  test::ScratchDir root_;
};

TEST_F(SafeArchiveTest, UnpacksAnApplicationInEveryHeaderFormat) {
  // A name longer than 100 bytes needs GNU long names, pax records or the
  // ustar prefix, depending on the format.
  const auto deep = fs::path("app") / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(work() / deep);
  test::write_file(work() / deep / "long-file-name.txt", "deep");

  for (const auto* format : {"gnu", "pax", "ustar"}) {
    SCOPED_TRACE(format);
    fs::remove(archive());
    fs::remove_all(out());
    run(work(), std::string("tar --format=") + format + " -czf ../a.tar.gz -C app .");
    const auto summary = extract_tar_gz(archive(), out());
    // Directories are not counted, so the count is the script, icon, README and deep file.
    EXPECT_EQ(summary.files, 4u);
    // The script is 18 bytes, the icon 3000, the README 8 and the deep file 4.
    EXPECT_EQ(summary.bytes, 18u + 3000u + 8u + 4u);
    EXPECT_EQ(test::read_file(out() / "bin" / "murvane"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(test::read_file(out() / "share" / "icons" / "murvane.png"), std::string(3000, 'p'));
    EXPECT_EQ(test::read_file(out() / fs::relative(deep, "app") / "long-file-name.txt"), "deep");
    // The program stays executable; set-user-id is dropped.
    const auto mode = fs::status(out() / "bin" / "murvane").permissions();
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(mode & fs::perms::set_uid, fs::perms::none);
    EXPECT_EQ(fs::status(out() / "README").permissions() & fs::perms::owner_exec, fs::perms::none);
  }

  // Old headers without the ustar magic are not accepted.
  fs::remove(archive());
  fs::remove_all(out());
  // v7 headers lack the ustar magic and must be refused.
  run(work(), "tar --format=v7 -czf ../a.tar.gz -C app README");
  EXPECT_NE(refusal().find("not a ustar"), std::string::npos);
}

TEST_F(SafeArchiveTest, RefusesEntriesThatLeaveTheTargetOrAreNotPlainFiles) {
  fs::create_directories(work() / "evil");
  test::write_file(work() / "evil" / "payload", "gotcha");
  ::mkfifo((work() / "evil" / "pipe").c_str(), 0644);
  fs::create_symlink("/etc/passwd", work() / "evil" / "passwd-link");
  fs::create_hard_link(work() / "app" / "README", work() / "app" / "README-again");

  struct Case {
    const char* name;
    std::string command;  // run in `work`, writes ../a.tar.gz
    std::string error;
  };
  // -P keeps leading slashes and .. parts that tar would otherwise strip, and --transform renames
  // the stored entry, so each archive holds exactly the hostile name. An absolute entry would land
  // as root/escaped, where strays() would see it. README-again is stored as a hard link because it
  // shares README's inode.
  const Case cases[] = {
      {"parent path", "tar -czPf ../a.tar.gz app/README --transform 's,^app/README,../escaped,'",
       "\"../escaped\" leaves the target folder"},
      {"parent path inside",
       "tar -czPf ../a.tar.gz app/README --transform 's,^app/README,app/../../escaped,'",
       "leaves the target folder"},
      {"absolute path",
       "tar -czPf ../a.tar.gz \"$PWD/evil/payload\" --transform 's,^.*/payload,/" +
           (root_ / "escaped").string().substr(1) + ",'",
       "has an absolute path"},
      {"symbolic link", "tar -czf ../a.tar.gz app/bin evil/passwd-link", "is a symbolic link"},
      {"hard link", "tar -czf ../a.tar.gz app/README app/README-again", "is a hard link"},
      {"character device", "tar -czf ../a.tar.gz -C /dev null", "is a character device"},
      {"fifo", "tar -czf ../a.tar.gz evil/pipe", "is a FIFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(archive());
    run(work(), c.command);
    const auto error = refusal();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(SafeArchiveTest, RefusesArchivesBeyondTheLimits) {
  run(work(), "tar -czf ../a.tar.gz -C app .");
  // The icon is 3000 bytes, one over this 2999-byte per-file limit.
  ArchiveLimits one_file{.max_file_bytes = 2999, .max_total_bytes = 1 << 20, .max_entries = 100};
  EXPECT_NE(refusal(one_file).find("\"./share/icons/murvane.png\" is larger than 2999 bytes"),
            std::string::npos);
  // The files total 18 + 3000 + 8 = 3026 bytes, one over 3025.
  ArchiveLimits total{.max_file_bytes = 3000, .max_total_bytes = 3025, .max_entries = 100};
  EXPECT_NE(refusal(total).find("unpacks to more than 3025 bytes"), std::string::npos);
  // Packing "." stores 7 entries: ".", bin, the script, share, icons, the icon and README.
  ArchiveLimits entries{.max_file_bytes = 3000, .max_total_bytes = 1 << 20, .max_entries = 3};
  EXPECT_NE(refusal(entries).find("more than 3 entries"), std::string::npos);

  // Exactly at the limits is fine.
  ArchiveLimits exact{.max_file_bytes = 3000, .max_total_bytes = 3026, .max_entries = 7};
  // 3000, 3026 and 7 are exactly the largest file, the total size and the entry count worked out
  // above.
  EXPECT_EQ(extract_tar_gz(archive(), out(), exact).bytes, 3026u);
}

TEST_F(SafeArchiveTest, RefusesTruncatedAndCorruptArchives) {
  fs::create_directories(work() / "big");
  std::string noise;
  for (int i = 0; i < 200000; ++i) noise.push_back(static_cast<char>((i * 7919) % 251));
  test::write_file(work() / "big" / "noise.bin", noise);
  run(work(), "tar -czf ../a.tar.gz -C big .");
  const auto whole = test::read_file(archive());

  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  std::string flipped = whole;
  flipped[whole.size() / 2] ^= 0x40;
  std::string bad_checksum = whole;
  // whole.size() - 8 is the first byte of the gzip trailer's CRC-32, so the data inflates fully
  // but fails its check.
  bad_checksum[whole.size() - 8] ^= 0x01;
  const Case cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2), "truncated"},
      {"gzip trailer missing", whole.substr(0, whole.size() - 4), "truncated"},
      {"empty file", "", "the archive is empty"},
      {"not gzip", "hello, this is not an archive", "not valid gzip data"},
      // Depending on the bit, the data breaks off early or fails its checksum.
      {"changed byte", flipped, "the archive is"},
      {"changed checksum", bad_checksum, "not valid gzip data: incorrect data check"},
      {"garbage after the data", whole + "garbage", "not valid gzip data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(archive(), c.bytes);
    const auto error = refusal();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }

  // Whole gzip data around a tar stream that stops in the middle of a file.
  run(work(), "tar -cf t.tar -C big . && head -c 100000 t.tar | gzip > ../a.tar.gz");
  {
    const auto error = refusal();
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  }
  // ... and one that stops after a whole entry, without the end marker.
  run(work(), "tar -cf t.tar -C app README && head -c 1024 t.tar | gzip > ../a.tar.gz");
  {
    const auto error = refusal();
    EXPECT_NE(error.find("without its end marker"), std::string::npos) << error;
  }
  // A damaged header.
  run(work(),
      "tar -cf t.tar -C app README && printf 'X' | dd of=t.tar bs=1 seek=3 conv=notrunc "
      "&& gzip -c t.tar > ../a.tar.gz");
  {
    const auto error = refusal();
    EXPECT_NE(error.find("damaged header"), std::string::npos) << error;
  }
}

TEST_F(SafeArchiveTest, NeedsANewTargetAndLeavesAnExistingOneAlone) {
  run(work(), "tar -czf ../a.tar.gz -C app .");
  fs::create_directories(out());
  test::write_file(out() / "keep", "mine");
  // The target already exists, so extraction is refused and the file already there stays
  // unchanged.
  EXPECT_THROW(extract_tar_gz(archive(), out()), ArchiveError);
  EXPECT_EQ(test::read_file(out() / "keep"), "mine");
  EXPECT_FALSE(fs::exists(out() / "README"));

  // A target whose parent is missing is refused without creating the parent. A missing archive is
  // refused without creating the target.
  EXPECT_THROW(extract_tar_gz(archive(), root_ / "missing" / "out"), ArchiveError);
  EXPECT_FALSE(fs::exists(root_ / "missing"));
  EXPECT_THROW(extract_tar_gz(root_ / "nothing.tar.gz", root_ / "out2"), ArchiveError);
  EXPECT_FALSE(fs::exists(root_ / "out2"));
}

TEST_F(SafeArchiveTest, RefusesAFileThatWouldReplaceAnotherEntry) {
  // The same name twice: the second copy must not overwrite the first.
  fs::create_directories(work() / "second");
  test::write_file(work() / "second" / "README", "replaced\n");
  // tar -r appends a second README entry to the same archive, so extraction reaches a name it has
  // already written.
  run(work(),
      "tar -cf t.tar -C app README && tar -rf t.tar -C second README && "
      "gzip -c t.tar > ../a.tar.gz && rm t.tar");
  EXPECT_NE(refusal().find("cannot create \"README\""), std::string::npos);
}

}  // namespace
}  // namespace murvane
