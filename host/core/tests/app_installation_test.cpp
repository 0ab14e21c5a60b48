/*
 * Tests three things: reading the version stamped into the executable, vetting an unpacked
 * application directory, and exchanging an installation with a staged one. The helpers build fake
 * application directories inside scratch directories, each holding a stamped, executable "murvane"
 * file and a marker JSON file.
 */
#include "murvane/app_installation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "update_test_support.hpp"

namespace murvane {
namespace {

namespace fs = std::filesystem;

// An executable-like file with the version slot the way the linker lays it
// out: the marker, the version, NUL padding, surrounded by other bytes.
std::string stamped_binary(std::string_view version, std::size_t filler = 100) {
  // The slot is 64 bytes long: the 21-byte marker, then the version, then NUL padding, so a
  // version may be at most 43 characters.
  std::string bytes(filler, '\x7f');
  bytes += std::string("MURVANE-VERSION") + "-SLOT:";
  bytes += version;
  bytes += std::string(64 - 21 - version.size(), '\0');
  bytes += std::string(filler, '\x01');
  return bytes;
}

void make_app_dir(const fs::path& dir, std::string_view version, std::string_view marker = "{}") {
  fs::create_directories(dir);
  test::write_file(dir / "murvane", stamped_binary(version));
  fs::permissions(dir / "murvane", fs::perms(0755));
  test::write_file(dir / "murvane-installation.json", marker);
}

TEST(VersionStamp, ReadsTheStampedVersionWhereverItLies) {
  test::ScratchDir dir;
  // A bare marker (the literal of a search) comes first and is skipped; the
  // slot sits across the 64 KiB read boundary.
  std::string bytes = std::string("MURVANE-VERSION") + "-SLOT:" + std::string(3, '\0');
  // The padding puts the slot 25 bytes before 64 KiB. The 21-byte marker therefore ends 4 bytes
  // short of the boundary, so "0.1." lies before it and "8-rc.1" after it.
  bytes += std::string((1 << 16) - bytes.size() - 25, 'x');
  bytes += stamped_binary("0.1.8-rc.1", 0);
  test::write_file(dir / "murvane", bytes);
  EXPECT_EQ(read_version_stamp(dir / "murvane"), "0.1.8-rc.1");

  // A file with no marker and a path that does not exist both give nullopt.
  test::write_file(dir / "plain", std::string(5000, 'x'));
  EXPECT_EQ(read_version_stamp(dir / "plain"), std::nullopt);
  EXPECT_EQ(read_version_stamp(dir / "missing"), std::nullopt);
}

TEST(UnpackedApp, AcceptsOnlyAStampedApplicationDirectoryOfTheManifestVersion) {
  test::ScratchDir dir;
  make_app_dir(dir / "good", "0.1.8");
  EXPECT_NO_THROW(check_unpacked_app(dir / "good", "0.1.8"));

  struct Case {
    const char* name;
    std::string expected;
  };
  make_app_dir(dir / "older", "0.1.6");
  make_app_dir(dir / "unmarked", "0.1.8");
  // Each directory breaks one rule: the wrong version, no marker file, mode 0644, a missing
  // directory, or a binary that is a symlink to a valid one.
  fs::remove(dir / "unmarked" / "murvane-installation.json");
  make_app_dir(dir / "not-executable", "0.1.8");
  fs::permissions(dir / "not-executable" / "murvane", fs::perms(0644));
  make_app_dir(dir / "linked", "0.1.8");
  fs::remove(dir / "linked" / "murvane");
  fs::create_symlink(dir / "good" / "murvane", dir / "linked" / "murvane");
  for (const Case& c : {Case{"older", "version 0.1.6"}, Case{"unmarked", "not an application"},
                        Case{"not-executable", "not executable"}, Case{"missing", "no 'murvane'"},
                        Case{"linked", "not an application"}}) {
    try {
      check_unpacked_app(dir / c.name, "0.1.8");
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const InstallError& error) {
      // Only a fragment of the message is required, so the wording around it can change.
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(SwitchInstallation, ExchangesTheDirectoriesWholeAndKeepsThePath) {
  test::ScratchDir dir;
  make_app_dir(dir / "Murvane", "0.1.7");
  test::write_file(dir / "Murvane" / "only-in-old", "old");
  // The staging directory is created beside the installation, under the same parent.
  const fs::path staging = make_staging_dir(dir / "Murvane");
  EXPECT_EQ(staging.parent_path(), dir.path());
  EXPECT_TRUE(fs::is_directory(staging));
  make_app_dir(staging / "murvane", "0.1.8");

  // Afterwards the installation path holds the new version and nothing from the old one, and the
  // old tree sits at the staged path.
  switch_installation(dir / "Murvane", staging / "murvane");
  EXPECT_EQ(read_version_stamp(dir / "Murvane" / "murvane"), "0.1.8");
  EXPECT_FALSE(fs::exists(dir / "Murvane" / "only-in-old"));
  EXPECT_EQ(read_version_stamp(staging / "murvane" / "murvane"), "0.1.7");
}

TEST(SwitchInstallation, AFailedSwitchLeavesTheInstallationAlone) {
  test::ScratchDir dir;
  make_app_dir(dir / "Murvane", "0.1.7");
  // A missing source throws InstallError and leaves the current version in place. A staging
  // directory whose parent does not exist also throws.
  EXPECT_THROW(switch_installation(dir / "Murvane", dir / "no-such-dir"), InstallError);
  EXPECT_EQ(read_version_stamp(dir / "Murvane" / "murvane"), "0.1.7");
  EXPECT_THROW(make_staging_dir(dir / "no-parent" / "x" / "Murvane"), InstallError);
}

}  // namespace
}  // namespace murvane
