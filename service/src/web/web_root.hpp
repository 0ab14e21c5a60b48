#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace murvane::service::web {

enum class WebPathKind {
  kFile,      // a file inside the web root
  kAppShell,  // no such file, but an application route: serve index.html
  kNotFound,  // missing, refused, or reserved for the API and the hub
};

struct WebPath {
  WebPathKind kind = WebPathKind::kNotFound;
  std::filesystem::path file;  // canonical path of what to serve
  bool is_index = false;       // the file is the root's index.html
};

// Maps request paths onto the built web client. Every answer lies inside the
// canonical root: encoded or literal traversal, encoded separators,
// backslashes, control bytes, hidden files and symlinks that point outside are
// refused. Paths under /api/ and /hubs/ never map to a file.
class WebRoot {
 public:
  explicit WebRoot(const std::filesystem::path& root);

  // `path` is the request path as sent (percent-encoded, without the query).
  WebPath resolve(std::string_view path) const;

  // Nothing when the directory did not exist when the service started.
  const std::optional<std::filesystem::path>& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> inside_root(const std::filesystem::path& candidate) const;

  std::optional<std::filesystem::path> root_;
};

}  // namespace murvane::service::web
