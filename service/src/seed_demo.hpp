#pragma once

#include "db/database.hpp"

namespace murvane::service {

// Fills the database with a small demo world for trying the client. Safe to
// run on every start: existing demo records are left as they are.
void seed_demo(db::Database& db);

}  // namespace murvane::service
