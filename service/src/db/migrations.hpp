#pragma once

#include <span>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::db {

struct Migration {
  int version;  // strictly increasing, never reused
  std::string_view name;
  std::string_view sql;
};

// The service's schema history, oldest first. Append only: a released
// migration is never edited, a change is a new migration.
std::span<const Migration> service_migrations();

// Applies every migration not yet recorded in `schema_migrations`, each in
// its own transaction, in order. Returns how many were applied. Throws when
// the list is out of order or the database is newer than this program.
int apply_migrations(Database& db, std::span<const Migration> migrations);

}  // namespace murvane::service::db
