/*
 * Puts a Content-Security-Policy into an HTML document as a <meta> element. Directives that a meta
 * policy may not carry are removed first, and the rest is escaped for an attribute. The element
 * goes just after a <head> start tag if one appears before any content. Otherwise it goes inside a
 * new head element placed after the doctype and <html> tag.
 */
#include "murvane/html_policy.hpp"

#include <array>
#include <optional>

namespace murvane {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position just past the '>' of a tag that starts at `open`, honouring quoted
// attribute values.
std::optional<std::size_t> end_of_tag(std::string_view html, std::size_t open) {
  // Any quote character inside the tag opens a quoted run until the same character comes again. If
  // the tag never closes, the result is nullopt.
  char quote = 0;
  for (std::size_t i = open + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// True when a start tag named `name` begins at `pos` ("<head>" but not "<header>").
bool tag_at(std::string_view html, std::size_t pos, std::string_view name) {
  // `name` must be lower case, while the document side is compared without case. At least one
  // character must follow the name, so "<head" at the very end of the input does not match.
  if (html.size() < pos + 1 + name.size() + 1 || html[pos] != '<') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(html[pos + 1 + i]) != name[i]) return false;
  }
  const char next = html[pos + 1 + name.size()];
  return next == '>' || next == '/' || is_space(next);
}

// after_head is set only when a <head> start tag is found in the leading part of the document.
struct Landmarks {
  std::optional<std::size_t> after_head;
  std::size_t after_prologue = 0;  // past the doctype and the <html> tag
};

// Skips comments and whitespace, and steps over "<!" declarations and <html> tags, stopping at
// anything else. "<!doctype html><html lang=en><body>" leaves after_prologue just past the <html>
// tag. "<!doctype html>\n<head>" sets after_head just past <head>. An unclosed comment or tag ends
// the scan.
Landmarks find_landmarks(std::string_view html) {
  Landmarks marks;
  std::size_t i = 0;
  while (i < html.size()) {
    // Comments are tested before declarations, so "<!--" is never taken for a doctype.
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    if (html[i] != '<') {
      if (!is_space(html[i])) break;  // content: the head is implied from here on
      ++i;
      continue;
    }
    const bool doctype = i + 1 < html.size() && html[i + 1] == '!';
    const bool html_tag = tag_at(html, i, "html");
    const bool head_tag = tag_at(html, i, "head");
    if (!doctype && !html_tag && !head_tag) break;
    const auto end = end_of_tag(html, i);
    if (!end) break;
    if (head_tag) {
      marks.after_head = *end;
      break;
    }
    marks.after_prologue = *end;
    i = *end;
  }
  return marks;
}

// Directives that a policy delivered in a <meta> element may not carry:
// browsers ignore them there and report each one as an error on every load.
constexpr std::array<std::string_view, 3> kHeaderOnlyDirectives = {"frame-ancestors", "report-uri",
                                                                   "sandbox"};

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The first word is compared without case and must match in length, so "sandbox allow-scripts" and
// "SANDBOX" are dropped while "sandboxing" is kept.
bool is_header_only(std::string_view directive) {
  const std::string_view name = directive.substr(0, directive.find_first_of(" \t\n\r\f"));
  for (const auto header_only : kHeaderOnlyDirectives) {
    if (name.size() != header_only.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(name[i]) == header_only[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

// Directives are trimmed, empty ones are dropped, and the rest are joined with "; ". "default-src
// 'self'; frame-ancestors 'none';;" becomes "default-src 'self'".
std::string policy_for_meta_element(std::string_view policy) {
  std::string out;
  while (!policy.empty()) {
    const std::size_t end = policy.find(';');
    const std::string_view directive = trim(policy.substr(0, end));
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
    if (directive.empty() || is_header_only(directive)) continue;
    if (!out.empty()) out += "; ";
    out += directive;
  }
  return out;
}

// Single quotes pass through unchanged, since the content attribute is delimited by double quotes.
std::string escape_html_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string insert_policy_meta(std::string_view html, std::string_view policy) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                           escape_html_attribute(policy_for_meta_element(policy)) + "\">";
  const Landmarks marks = find_landmarks(html);
  std::string out;
  // The 13 extra bytes are the lengths of "<head>" and "</head>" (6 + 7).
  out.reserve(html.size() + meta.size() + 13);
  if (marks.after_head) {
    // Placing the meta right after the head start tag puts it before anything else in the head.
    out.append(html.substr(0, *marks.after_head)).append(meta);
    out.append(html.substr(*marks.after_head));
  } else {
    out.append(html.substr(0, marks.after_prologue))
        .append("<head>")
        .append(meta)
        .append("</head>");
    out.append(html.substr(marks.after_prologue));
  }
  return out;
}

}  // namespace murvane
