#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::db {

std::optional<std::string> get_setting(Database& db, std::string_view key);
void set_setting(Database& db, std::string_view key, std::string_view value);

// Returns the secret stored under `key`, generating `bytes` random bytes
// (base64url, no padding) and storing them the first time. The value is
// created once per data directory, so it survives restarts; it is never
// logged and never built into the program.
std::string get_or_create_secret(Database& db, std::string_view key, std::size_t bytes = 32);

// Base64url without padding.
std::string base64url_encode(const unsigned char* data, std::size_t size);

}  // namespace murvane::service::db
