/*
 * Tests lookup in a compiled asset table. Exact paths and the root resolve, and any path that does
 * not match a listed path byte for byte is refused.
 */
#include "murvane/asset_table.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

const unsigned char kBytes[] = {1, 2, 3};

// Sorted by path, as the generator writes it.
const CompiledAsset kTable[] = {
    {"/assets/app.js", kBytes, 1, 10},
    {"/favicon.svg", kBytes, 2, 20},
    {"/index.html", kBytes, 3, 30},
    {"/sounds/voice/join.wav", kBytes, 3, 40},
};

TEST(AssetTable, FindsEntries) {
  // Both "/" and the empty path resolve to /index.html. The fourth table field is the
  // original_size checked here.
  const std::pair<std::string_view, std::size_t> found[] = {
      {"/", 30},
      {"", 30},
      {"/index.html", 30},
      {"/assets/app.js", 10},
      {"/sounds/voice/join.wav", 40},
  };
  for (const auto& [path, size] : found) {
    const auto* entry = find_asset(kTable, path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->original_size, size) << path;
  }
}

TEST(AssetTable, RejectsMissingAndEscapingPaths) {
  // Refused are unknown or directory paths, trailing slashes, relative paths, dot segments,
  // doubled slashes, backslashes, an embedded NUL (the 13-byte view) and a case mismatch.
  const std::string_view missing[] = {
      "/nothing.js",           "/assets",         "/assets/",
      "/assets/app.js/",       "index.html",      "/../index.html",
      "/assets/../index.html", "/./index.html",   "//index.html",
      "/assets//app.js",       "/assets\\app.js", std::string_view("/index.html\0x", 13),
      "/INDEX.HTML",
  };
  for (const auto path : missing) EXPECT_EQ(find_asset(kTable, path), nullptr) << path;
}

TEST(AssetTable, NormalisesOnlyTheRoot) {
  // Only the root is rewritten; a ".." segment or a control byte makes the path invalid.
  EXPECT_EQ(normalise_asset_path("/"), "/index.html");
  EXPECT_EQ(normalise_asset_path("/a/b.c"), "/a/b.c");
  EXPECT_EQ(normalise_asset_path("/a/.."), std::nullopt);
  EXPECT_EQ(normalise_asset_path("/a\x01"), std::nullopt);
}

}  // namespace
}  // namespace murvane
