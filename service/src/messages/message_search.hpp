#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::messages {

// A search query as typed, read into its parts. Free words (and "quoted
// phrases") must all occur; operators narrow the messages:
//   from:NAME       author by user name (any case, optional @), id or <@id>
//   mentions:NAME   messages that mention the user (same forms)
//   has:image | has:file | has:link
//   before:DATE     sent before that day (YYYY-MM-DD, UTC)
//   after:DATE      sent after that day
// A word that only looks like an operator ("a:b", "from:") is a free word.
struct SearchQuery {
  std::vector<std::string> terms;
  std::vector<std::string> from;      // names as typed
  std::vector<std::string> mentions;  // names as typed
  bool has_image = false;
  bool has_file = false;
  bool has_link = false;
  std::optional<std::string> before;  // first instant excluded, ISO text
  std::optional<std::string> after;   // first instant included, ISO text
  // An operator whose value cannot match anything (an unknown `has:` kind,
  // an impossible date): the query finds nothing.
  bool matches_nothing = false;
};

SearchQuery parse_search_query(std::string_view text);

// The FTS5 expression for the terms: every term quoted (inner quotes
// doubled), so user text is never read as FTS syntax; empty without terms.
std::string fts_expression(const std::vector<std::string>& terms);

// Up to `max_chars` characters of `content` around the first occurrence of
// one of the terms (ASCII letters compared in any case), with "..." where
// cut; the start of the text when no term occurs.
std::string search_excerpt(std::string_view content, const std::vector<std::string>& terms,
                           std::size_t max_chars);

}  // namespace murvane::service::messages
