/*
 * Maps a path's file extension, compared without case, to a MIME type from a fixed table; anything
 * unknown gets application/octet-stream.
 */
#include "murvane/content_type.hpp"

#include <array>
#include <string>
#include <utility>

namespace murvane {

std::string_view content_type_for_path(std::string_view path) {
  // The count in the type must equal the number of entries. Any spare slot would hold empty views,
  // and they would match the empty extension of a name such as "a.".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
  }};
  // Only the last path segment is looked at, so a dot in a directory name does not count:
  // "/a.b/file" has no extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name like ".js" counts as having no extension. "app.min.JS" uses its last part, "js", and
  // gets text/javascript.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace murvane
