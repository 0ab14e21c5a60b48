#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::accounts {

// Issues a one-time code that signs `user_id` in through
// POST /api/auth/handoff/exchange within `ttl`. Only the code's SHA-256 hash
// is stored.
std::string mint_handoff_code(db::Database& db, std::string_view user_id, std::chrono::seconds ttl);

// Spends a code inside the caller's transaction: the user it was minted for,
// or nothing when the code is unknown, spent or expired.
std::optional<std::string> redeem_handoff_code(db::Database& tx, std::string_view code);

}  // namespace murvane::service::accounts
