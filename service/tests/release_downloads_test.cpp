/*
 * Builds a temporary tree with a releases directory holding regular files, a hidden file, a
 * subdirectory and two symbolic links, one pointing outside and one pointing at a file inside,
 * next to an outside directory. The test then checks that resolve_release_file returns a path only
 * for a regular, visible file named directly in releases, and nullopt for every other name.
 */
#include "web/release_downloads.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace murvane::service::web {
namespace {

namespace fs = std::filesystem;

class ReleaseDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "murvane-releases-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the name is read
    // back from pattern.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "releases" / "old");
    fs::create_directories(root_ / "outside");
    for (const auto& file :
         {"releases/latest.json", "releases/murvane-0.1.8.tar.gz", "releases/.hidden",
          "releases/old/murvane-0.1.6.tar.gz", "outside/secret.json"}) {
      std::ofstream(root_ / file) << "x";
    }
    fs::create_symlink(root_ / "outside" / "secret.json", root_ / "releases" / "linked.json");
    fs::create_symlink(root_ / "releases" / "latest.json", root_ / "releases" / "same.json");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path releases() const { return root_ / "releases"; }
  fs::path root_;
};

TEST_F(ReleaseDownloadsTest, ServesOnlyPlainFilesDirectlyInsideTheDirectory) {
  EXPECT_EQ(resolve_release_file(releases(), "latest.json"), releases() / "latest.json");
  EXPECT_EQ(resolve_release_file(releases(), "murvane-0.1.8.tar.gz"),
            releases() / "murvane-0.1.8.tar.gz");
  for (const char* name :
       {"", ".", "..", "../outside/secret.json", ".hidden", "old", "old/murvane-0.1.6.tar.gz",
        "linked.json", "same.json", "missing.json", "a\\b", "late st.json", "latest.json\n"}) {
    EXPECT_EQ(resolve_release_file(releases(), name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace murvane::service::web
