/*
 * Names the channel a single running instance is reached by, packs and unpacks the JSON message
 * that hands murvane: links to that instance, and writes a desktop entry that registers an
 * executable as a URL scheme handler.
 */
#include "murvane/single_instance.hpp"

#include <cstdint>
#include <cstdio>

#include "murvane/command_router.hpp"

namespace murvane {
namespace {

std::uint64_t fnv1a(std::string_view text) {
  // 64-bit FNV-1a with its standard offset basis and prime.
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

bool is_murvane_link(std::string_view text) {
  constexpr std::string_view kPrefix = "murvane:";
  if (text.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char c = text[i];
    // ASCII case is folded, so "MURVANE:x" passes; nothing after the colon is checked.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string single_instance_name(std::string_view user, std::string_view data_location) {
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(
                    fnv1a(std::string(user) + '\n' + std::string(data_location))));
  // Only characters that are safe in a file name.
  std::string safe_user;
  for (char c : user) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    safe_user += plain ? c : '_';
  }
  // Users whose safe names collide, such as "a.b" and "a_b", still get different digests.
  return "murvane-" + safe_user.substr(0, 32) + "-" + digest;
}

std::string encode_instance_message(const std::vector<std::string>& links) {
  Json message = Json::object();
  message["links"] = links;
  // Output is compact with non-ASCII kept as is, and invalid UTF-8 is replaced rather than raising
  // an error.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> decode_instance_message(std::string_view message) {
  // The size is checked before parsing, and parse errors give a discarded value instead of an
  // exception.
  if (message.size() > kInstanceMessageLimit) return std::nullopt;
  const Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto links = parsed.find("links");
  if (links == parsed.end() || !links->is_array()) return std::nullopt;
  std::vector<std::string> out;
  // Entries that are not strings or not murvane: links are dropped, so the result may be an empty
  // list rather than nullopt.
  for (const auto& link : *links) {
    if (link.is_string() && is_murvane_link(link.get_ref<const std::string&>())) {
      out.push_back(link.get<std::string>());
    }
  }
  return out;
}

std::string desktop_entry_exec_argument(std::string_view argument) {
  // Inside the double quotes ", `, $ and \ take a backslash; % is doubled so
  // it is not read as a field code. The key's value is a string, whose own
  // escaping doubles every backslash once more.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$') {
      // Two backslashes in the file become one after string unescaping, which then escapes the
      // character inside the Exec quotes.
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      // Four backslashes in the file become two after string unescaping, then one literal
      // backslash after Exec unquoting.
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else if (c == '\n' || c == '\r') {
      // A line break would end the key; no real path holds one.
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string desktop_entry_file_name(std::string_view identifier) {
  constexpr std::string_view suffix = ".desktop";
  // A name that is exactly ".desktop" still gets the suffix, giving ".desktop.desktop".
  const bool has_suffix = identifier.size() > suffix.size() && identifier.ends_with(suffix);
  return has_suffix ? std::string(identifier) : std::string(identifier) + std::string(suffix);
}

std::string scheme_handler_desktop_entry(std::string_view product, std::string_view executable,
                                         std::string_view scheme) {
  std::string entry;
  entry += "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + std::string(product) + "\n";
  // %u is the field code the launcher replaces with the URL being opened.
  entry += "Exec=" + desktop_entry_exec_argument(executable) + " %u\n";
  entry += "Terminal=false\n";
  entry += "NoDisplay=true\n";
  entry += "MimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
  return entry;
}

}  // namespace murvane
