#pragma once

#include <string_view>

namespace murvane::service::web {

// Media type for a file name by its extension (case-insensitive);
// application/octet-stream when unknown.
std::string_view content_type_for(std::string_view file_name);

}  // namespace murvane::service::web
