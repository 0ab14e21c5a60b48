// What a start of the application is given: its process arguments (split at
// NULs here), and the message a later start sends to the running instance.

#include "murvane/command_line.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "murvane/single_instance.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = murvane::fuzz::as_text(data, size);

  std::vector<std::string> arguments;
  for (const auto part : murvane::fuzz::split_at_nul(text, 64)) arguments.emplace_back(part);
  const auto line = murvane::parse_command_line(arguments);
  // Every argument before the web engine's marker is used once.
  std::size_t used = 0;
  std::size_t hidden = 0;
  for (const auto& argument : arguments) {
    if (argument == "--webEngineArgs") break;
    ++used;
    if (argument == "--hidden") ++hidden;
  }
  FUZZ_CHECK(line.start_hidden == (hidden > 0));
  FUZZ_CHECK(line.deep_links.size() + line.ignored.size() + hidden == used);

  // The links travel to the running instance and arrive as they were.
  const auto sent = murvane::encode_instance_message(line.deep_links);
  const auto received = murvane::decode_instance_message(sent);
  FUZZ_CHECK(received.has_value() == (sent.size() <= murvane::kInstanceMessageLimit));
  if (received) {
    FUZZ_CHECK(received->size() == line.deep_links.size());
    // Bytes that are not UTF-8 travel as U+FFFD; everything else unchanged.
    for (std::size_t i = 0; i < received->size(); ++i) {
      if (murvane::fuzz::is_utf8(line.deep_links[i])) {
        FUZZ_CHECK((*received)[i] == line.deep_links[i]);
      }
    }
  }

  // A message from anywhere else: only murvane: links come through.
  if (const auto links = murvane::decode_instance_message(text)) {
    FUZZ_CHECK(text.size() <= murvane::kInstanceMessageLimit);
    const auto again = murvane::decode_instance_message(murvane::encode_instance_message(*links));
    FUZZ_CHECK(again == links);
  }
  return 0;
}
