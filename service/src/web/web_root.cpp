#include "web/web_root.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "http/url.hpp"

namespace murvane::service::web {

namespace fs = std::filesystem;

namespace {

bool contains_encoded_separator_or_nul(std::string_view path) {
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos ||
         lower.find("%00") != std::string::npos;
}

// Decoded, checked segments of the path; nothing when the path is refused.
std::optional<std::vector<std::string>> safe_segments(std::string_view path) {
  if (path.empty() || path.front() != '/' || contains_encoded_separator_or_nul(path)) {
    return std::nullopt;
  }
  const auto decoded = murvane::service::http::percent_decode(path);
  if (!decoded) return std::nullopt;
  for (const char c : *decoded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
  }
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= decoded->size()) {
    auto slash = decoded->find('/', start);
    if (slash == std::string::npos) slash = decoded->size();
    std::string segment = decoded->substr(start, slash - start);
    start = slash + 1;
    if (segment.empty()) continue;
    // "." and ".." are traversal; other dot-names are hidden files that a
    // build output has no business serving.
    if (segment.front() == '.') return std::nullopt;
    segments.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace

WebRoot::WebRoot(const fs::path& root) {
  std::error_code ec;
  auto canonical = fs::canonical(root, ec);
  if (!ec && fs::is_directory(canonical, ec)) root_ = std::move(canonical);
}

std::optional<fs::path> WebRoot::inside_root(const fs::path& candidate) const {
  std::error_code ec;
  const fs::path resolved = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Compare whole components: "/srv/web" must not accept "/srv/website".
  auto root_it = root_->begin();
  auto it = resolved.begin();
  for (; root_it != root_->end(); ++root_it, ++it) {
    if (it == resolved.end() || *it != *root_it) return std::nullopt;
  }
  return resolved;
}

WebPath WebRoot::resolve(std::string_view path) const {
  WebPath none;
  if (!root_) return none;
  const auto segments = safe_segments(path);
  if (!segments) return none;
  if (!segments->empty() && (segments->front() == "api" || segments->front() == "hubs")) {
    return none;
  }

  const auto index = inside_root(*root_ / "index.html");
  const auto serve_index = [&](WebPathKind kind) {
    std::error_code ec;
    if (!index || !fs::is_regular_file(*index, ec)) return none;
    return WebPath{kind, *index, true};
  };
  if (segments->empty()) return serve_index(WebPathKind::kFile);

  fs::path candidate = *root_;
  for (const auto& segment : *segments) candidate /= segment;
  std::error_code ec;
  const auto status = fs::symlink_status(candidate, ec);
  if (!ec && status.type() != fs::file_type::not_found) {
    const auto resolved = inside_root(candidate);
    // Something that exists but resolves outside the root (or nowhere) is
    // refused outright, without the application fallback.
    if (!resolved) return none;
    if (fs::is_regular_file(*resolved, ec)) {
      return WebPath{WebPathKind::kFile, *resolved, index && *resolved == *index};
    }
  }

  // An unknown path without an extension is a client-side route such as
  // /invite/abc; a missing file with an extension is just missing.
  if (segments->back().find('.') == std::string::npos) return serve_index(WebPathKind::kAppShell);
  return none;
}

}  // namespace murvane::service::web
