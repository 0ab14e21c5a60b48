/*
 * Checks prepare_data_dir: it returns nullopt on success, creates missing parent directories and
 * leaves nothing inside, and on failure returns a message that names the offending path.
 */
#include "data_dir.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace murvane::service {
namespace {

using testing::TempDir;

TEST(DataDir, CreatesMissingDirectoriesAndLeavesNoProbeBehind) {
  TempDir temp;
  const auto dir = temp.path() / "a" / "b";
  EXPECT_EQ(prepare_data_dir(dir), std::nullopt);
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  // Any probe file the check writes must be removed again, so the new directory stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_EQ(prepare_data_dir(dir), std::nullopt) << "an existing directory is fine";
}

TEST(DataDir, NamesTheDirectoryWhenItCannotBeUsed) {
  TempDir temp;
  const auto file = temp.path() / "plain-file";
  testing::write_file(file, "x");
  // Beneath a regular file nothing can be created, even for root.
  for (const auto& dir : {file / "data", file}) {
    const auto problem = prepare_data_dir(dir);
    ASSERT_TRUE(problem) << dir;
    EXPECT_NE(problem->find(dir.string()), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace murvane::service
