#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane {

// The name of the local socket through which later starts reach the running
// instance. One instance runs per user and data folder: two processes on the
// same web view storage would fight over it, while separate folders (tests,
// portable set-ups) may run side by side.
std::string single_instance_name(std::string_view user, std::string_view data_location);

// The most a later start may send; anything longer is refused.
inline constexpr std::size_t kInstanceMessageLimit = 64 * 1024;

// What a later start sends: the deep links it was given (possibly none, which
// only asks the running instance to show its window).
std::string encode_instance_message(const std::vector<std::string>& links);

// Reads a message sent by a later start. Entries that are not texts or not
// murvane: links are dropped; a malformed or oversized message gives nothing.
std::optional<std::vector<std::string>> decode_instance_message(std::string_view message);

// The desktop entry that registers `executable` as the handler of `scheme`
// links (x-scheme-handler/<scheme>), with the link passed as one argument.
std::string scheme_handler_desktop_entry(std::string_view product, std::string_view executable,
                                         std::string_view scheme);

// The file name of the desktop entry for an application identifier
// ("app.murvane.desktop" -> "app.murvane.desktop"; "org.example.Chat" ->
// "org.example.Chat.desktop"): the ".desktop" suffix is added only once.
std::string desktop_entry_file_name(std::string_view identifier);

// One argument of a desktop entry's Exec key, quoted and escaped so that the
// launcher passes it through unchanged.
std::string desktop_entry_exec_argument(std::string_view argument);

}  // namespace murvane
