#pragma once

#include <string>
#include <string_view>

namespace murvane {

// A notification body for the freedesktop notification service, which may
// read `&`, `<` and `>` as markup: message text from other people is shown
// as text, never as markup or links.
std::string escape_notification_markup(std::string_view text);

}  // namespace murvane
