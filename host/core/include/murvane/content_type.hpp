#pragma once

#include <string_view>

namespace murvane {

// The content type under which a compiled-in asset is served, chosen by the
// file extension of its path. Unknown extensions are served as opaque bytes so
// the web view never sniffs them into something executable.
std::string_view content_type_for_path(std::string_view path);

}  // namespace murvane
