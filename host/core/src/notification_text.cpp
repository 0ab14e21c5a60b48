/*
 * Escapes &, < and > as entities so the text shows literally where notification bodies are read as
 * markup; every other character passes unchanged.
 */
#include "murvane/notification_text.hpp"

namespace murvane {

std::string escape_notification_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace murvane
