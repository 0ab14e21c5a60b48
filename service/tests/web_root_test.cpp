/*
 * Tests that WebRoot maps request paths onto files under a web root. The expected outcomes are a
 * real file inside the root, the index.html app shell for application routes, or not-found for
 * everything else: API and hub prefixes, literal or percent-encoded traversal, NUL bytes, bad
 * escapes, hidden files and symlinks that lead out of the root. A fixture rebuilds a temporary
 * tree before each test. The cases compare resolve's kind, file and is_index against the canonical
 * root, and a last test checks content_type_for by file name.
 */
#include "web/web_root.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "web/content_types.hpp"

namespace murvane::service::web {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A web root inside a parent that also holds a secret file next to it, and
// a sibling directory whose name starts with the root's name.
class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path() / "web";
    write_file(root_ / "index.html", "<html></html>");
    write_file(root_ / "assets" / "app-1a2b.js", "js");
    write_file(root_ / "favicon.ico", "ico");
    write_file(root_ / "sounds" / "voice" / "join.wav", "wav");
    write_file(root_ / ".env", "hidden");
    write_file(temp_.path() / "secret.txt", "secret");
    write_file(temp_.path() / "website" / "other.txt", "sibling");
    // escape.txt and parent lead out of the root and alias.ico stays inside it. site points at the
    // sibling whose path begins with the root's text, so a plain string-prefix containment check
    // would wrongly accept it.
    fs::create_symlink(temp_.path() / "secret.txt", root_ / "escape.txt");
    fs::create_symlink(temp_.path(), root_ / "parent");
    fs::create_symlink(root_ / "favicon.ico", root_ / "alias.ico");
    fs::create_symlink(temp_.path() / "website", root_ / "site");
  }

  TempDir temp_;
  fs::path root_;
};

TEST_F(WebRootTest, ResolvesPaths) {
  const WebRoot web(root_);
  enum Expect { kFile, kShell, kMissing };
  struct Case {
    const char* path;
    Expect expect;
    // Only kFile reads this; the other kinds leave it null and the loop never touches it.
    const char* file;  // relative to the root, for kFile
  };
  const Case cases[] = {
      // Plain files.
      {"/", kFile, "index.html"},
      {"/index.html", kFile, "index.html"},
      {"/assets/app-1a2b.js", kFile, "assets/app-1a2b.js"},
      {"/sounds/voice/join.wav", kFile, "sounds/voice/join.wav"},
      {"/sounds//voice/join.wav", kFile, "sounds/voice/join.wav"},
      {"/favicon%2Eico", kFile, "favicon.ico"},
      {"/alias.ico", kFile, "favicon.ico"},  // a symlink that stays inside
      // Application routes fall back to index.html.
      {"/invite/abc", kShell, nullptr},
      {"/en/invite/abc", kShell, nullptr},
      {"/channels/123/456", kShell, nullptr},
      // Missing files with an extension do not.
      {"/missing.js", kMissing, nullptr},
      {"/assets/missing-9z.css", kMissing, nullptr},
      // Never the API or the hub, whatever the spelling.
      {"/api/unknown", kMissing, nullptr},
      {"/api", kMissing, nullptr},
      {"/hubs/chat", kMissing, nullptr},
      {"/%61pi/x", kMissing, nullptr},
      // Traversal in every disguise.
      {"/../secret.txt", kMissing, nullptr},
      {"/assets/../../secret.txt", kMissing, nullptr},
      {"/%2e%2e/secret.txt", kMissing, nullptr},
      {"/%2E%2e/secret.txt", kMissing, nullptr},
      {"/%2e%2e%2fsecret.txt", kMissing, nullptr},
      {"/assets%2f..%2f..%2fsecret", kMissing, nullptr},
      {"/..%5csecret.txt", kMissing, nullptr},
      {"/..\\secret.txt", kMissing, nullptr},
      {"/assets/..", kMissing, nullptr},
      {"/./index.html", kMissing, nullptr},
      {"/index.html%00.js", kMissing, nullptr},
      {"/invite%00", kMissing, nullptr},
      {"/%", kMissing, nullptr},
      {"/%zz", kMissing, nullptr},
      {"relative", kMissing, nullptr},
      {"", kMissing, nullptr},
      // Symlinks that lead out of the root.
      {"/escape.txt", kMissing, nullptr},
      {"/parent/secret.txt", kMissing, nullptr},
      {"/parent", kMissing, nullptr},
      // ".../website" starts with the text ".../web" but is not inside it.
      {"/site/other.txt", kMissing, nullptr},
      // Hidden files.
      {"/.env", kMissing, nullptr},
  };
  // Expected paths are built from the canonical root, so resolve must return fully resolved paths:
  // /alias.ico must yield favicon.ico itself, not the link.
  const fs::path canonical_root = fs::canonical(root_);
  for (const auto& c : cases) {
    const WebPath found = web.resolve(c.path);
    switch (c.expect) {
      case kFile:
        EXPECT_EQ(found.kind, WebPathKind::kFile) << c.path;
        EXPECT_EQ(found.file, canonical_root / c.file) << c.path;
        // is_index holds only when the served file is index.html, so "/" and "/index.html" give
        // true and "/favicon%2Eico" gives false.
        EXPECT_EQ(found.is_index, std::string_view(c.file) == "index.html") << c.path;
        break;
      case kShell:
        EXPECT_EQ(found.kind, WebPathKind::kAppShell) << c.path;
        // Every shell route serves the same index.html, whatever its depth or prefix, for example
        // /channels/123/456.
        EXPECT_EQ(found.file, canonical_root / "index.html") << c.path;
        EXPECT_TRUE(found.is_index) << c.path;
        break;
      case kMissing:
        // For not-found cases only the kind is checked; file and is_index carry no expectation
        // here.
        EXPECT_EQ(found.kind, WebPathKind::kNotFound) << c.path;
        break;
    }
  }
}

TEST_F(WebRootTest, NoIndexMeansNoFallback) {
  // Without an index both "/" and the shell fallback become not-found, while ordinary files such
  // as favicon.ico still resolve.
  fs::remove(root_ / "index.html");
  const WebRoot web(root_);
  EXPECT_EQ(web.resolve("/").kind, WebPathKind::kNotFound);
  EXPECT_EQ(web.resolve("/invite/abc").kind, WebPathKind::kNotFound);
  EXPECT_EQ(web.resolve("/favicon.ico").kind, WebPathKind::kFile);
}

TEST_F(WebRootTest, IndexSymlinkedOutsideIsNotServed) {
  fs::remove(root_ / "index.html");
  // An index.html that is itself a symlink out of the root must be refused, both as a direct file
  // and as the shell.
  fs::create_symlink(temp_.path() / "secret.txt", root_ / "index.html");
  const WebRoot web(root_);
  EXPECT_EQ(web.resolve("/").kind, WebPathKind::kNotFound);
  EXPECT_EQ(web.resolve("/invite/abc").kind, WebPathKind::kNotFound);
}

TEST(WebRoot, MissingRootServesNothing) {
  TempDir temp;
  const WebRoot web(temp.path() / "absent");
  // When the root directory does not exist, root() tests false and every path, shell routes
  // included, resolves to not-found.
  EXPECT_FALSE(web.root());
  EXPECT_EQ(web.resolve("/").kind, WebPathKind::kNotFound);
  EXPECT_EQ(web.resolve("/invite/abc").kind, WebPathKind::kNotFound);
}

TEST(ContentTypes, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"app.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"icon.PNG", "image/png"},
      {"join.wav", "audio/wav"},
      {"rnnoise.wasm", "application/wasm"},
      {"manifest.json", "application/json; charset=utf-8"},
      {"favicon.ico", "image/x-icon"},
      {"font.woff2", "font/woff2"},
      {"README", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  // Matching ignores case, as icon.PNG shows. Names without a recognized extension, such as README
  // and archive.tar.gz, fall back to application/octet-stream.
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

}  // namespace
}  // namespace murvane::service::web
