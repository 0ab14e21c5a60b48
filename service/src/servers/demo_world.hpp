#pragma once

#include "db/database.hpp"

namespace murvane::service::servers {

// Two demo servers of the demo users (ada, linus, grace): categories, text
// and voice channels, coloured roles and a few allow/deny rules. Skipped
// when the demo users are missing or the servers exist already.
void seed_demo_servers(db::Database& db);

}  // namespace murvane::service::servers
