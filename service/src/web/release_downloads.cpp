/*
 * Serves desktop release files from one directory. The directory is canonicalised once, when the
 * route is registered, and a missing directory means no route at all. For each request, the name
 * is checked as a plain name and resolved to a regular, non-link file directly inside that
 * directory. The file is then opened and sent with a media type chosen by suffix.
 */
#include "web/release_downloads.hpp"

#include <system_error>

#include "http/api_error.hpp"
#include "log.hpp"

namespace murvane::service::web {

namespace bhttp = http::bhttp;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameLength = 128;

// Only letters, digits and . _ - + are allowed, so '/' and '\' cannot appear and sub-directories
// are unreachable. A leading dot rules out ".", ".." and hidden files. Example:
// "app-1.2.3+x86_64.tar.gz" passes.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

// Suffix checks in order: "x.tar.gz" gives application/gzip, "x.tar.gz.minisig" gives text/plain,
// and anything else gives octet-stream.
std::string_view release_content_type(std::string_view name) {
  if (name.ends_with(".json")) return "application/json; charset=utf-8";
  if (name.ends_with(".tar.gz") || name.ends_with(".tgz")) return "application/gzip";
  if (name.ends_with(".minisig") || name.ends_with(".sig")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::optional<fs::path> resolve_release_file(const fs::path& directory, std::string_view name) {
  if (!is_plain_file_name(name)) return std::nullopt;
  const fs::path candidate = directory / std::string(name);
  std::error_code ec;
  // A link is refused even when it points inside: the directory's content is
  // what the release script put there, nothing else.
  if (fs::symlink_status(candidate, ec).type() != fs::file_type::regular || ec) {
    return std::nullopt;
  }
  return candidate;
}

void add_release_download_routes(http::Router& router, const fs::path& directory) {
  std::error_code ec;
  // canonical fails when the directory does not exist, so registration stops with a log line
  // instead of serving from a missing path.
  const fs::path root = fs::canonical(directory, ec);
  if (ec || !fs::is_directory(root, ec)) {
    log_line("releases directory '" + directory.string() + "' not found; no downloads served");
    return;
  }
  log_line("serving desktop releases from " + root.string() + " at /downloads/desktop/");
  router.add(bhttp::verb::get, "/downloads/desktop/{file}",
             [root](const http::RequestContext& context) -> http::Response {
               const std::string& name = context.params.at("file");
               const auto file = resolve_release_file(root, name);
               if (!file) throw http::not_found_error();
               http::beast::error_code error;
               bhttp::file_body::value_type body;
               body.open(file->c_str(), http::beast::file_mode::scan, error);
               // A file that passes resolve but cannot be opened, for example one removed in
               // between, also gives 404.
               if (error) throw http::not_found_error();
               http::FileResponse response{bhttp::status::ok, context.request.version()};
               response.set(bhttp::field::content_type, release_content_type(name));
               // A new release replaces latest.json under the same name.
               response.set(bhttp::field::cache_control, "no-cache");
               response.body() = std::move(body);
               response.prepare_payload();
               return response;
             });
}

}  // namespace murvane::service::web
