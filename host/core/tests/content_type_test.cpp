/*
 * Checks that content_type_for_path picks a MIME type from the last extension of the path,
 * ignoring case, and adds charset utf-8 to text types. A path with no known final extension in its
 * last segment gets application/octet-stream. Examples are a dotfile, a dot only in a folder name,
 * and .tar.gz.
 */
#include "murvane/content_type.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(ContentType, ByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-PL7h9DX2.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.CSS", "text/css; charset=utf-8"},
      {"/assets/128x128-PL7h9DX2.png", "image/png"},
      {"/favicon.svg", "image/svg+xml"},
      {"/sounds/voice/join.wav", "audio/wav"},
      {"/rnnoise-processor.js", "text/javascript; charset=utf-8"},
      {"/assets/rnnoise.wasm", "application/wasm"},
      {"/assets/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_path(path), type) << path;
}

}  // namespace
}  // namespace murvane
