#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::linkpreview {

// What a page's head says about it; texts are entity-decoded UTF-8 and
// otherwise as written. The first occurrence of each wins.
struct PageMetadata {
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> og_site_name;
  std::optional<std::string> og_image;  // as written; may be relative
  std::optional<std::string> twitter_title;
  std::optional<std::string> twitter_description;
  std::optional<std::string> twitter_image;
  std::optional<std::string> title;             // the <title> element
  std::optional<std::string> meta_description;  // <meta name="description">
  std::optional<std::string> base_href;         // <base href>, for relative addresses
  std::optional<std::string> declared_charset;  // <meta charset> or http-equiv
};

// Scans the start of an HTML document up to </head> or <body>, skipping
// comments, scripts and styles. Tolerates any malformed input.
PageMetadata scan_html_head(std::string_view html);

// Replaces character references (&amp; &#39; &#x2014; and the common named
// ones) by the characters they stand for; unknown references stay as written.
std::string decode_entities(std::string_view text);

// Decodes the document to UTF-8: Latin-1 and Windows-1252 are converted,
// anything else is read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string to_utf8(std::string_view bytes, std::string_view charset);

// The charset parameter of a Content-Type value, lower case, or empty.
std::string charset_of_content_type(std::string_view content_type);

// White space runs collapsed to one space, control characters dropped,
// trimmed, and cut to `max_chars` code points (ending in an ellipsis when
// cut). Nothing when the result is empty.
std::optional<std::string> clean_text(std::string_view text, std::size_t max_chars);

}  // namespace murvane::service::linkpreview
