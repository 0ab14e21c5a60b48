#pragma once

#include <string>
#include <string_view>

namespace murvane::service {

// One line per call to stderr, prefixed with a UTC time stamp. Lines from
// several threads never interleave. Callers must not pass secrets: tokens,
// passwords and Authorization headers are never logged.
void log_line(std::string_view text);

// `text` as one line of printable text, for logging what clients sent: C0
// controls, DEL and C1 controls (U+0080 to U+009F, such as U+0085 NEXT LINE,
// which is C2 85 in UTF-8) become '?', and so does each byte that is not part
// of well-formed UTF-8 (stray 0x80 to 0x9F bytes among them). Other text is
// kept as it is.
std::string printable_text(std::string_view text);

}  // namespace murvane::service
