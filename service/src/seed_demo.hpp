#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace murvane::service {

// User names of the demo accounts.
const std::vector<std::string>& demo_usernames();

// Fills the database with a small demo world for trying the client. Safe to
// run on every start: existing demo records are left as they are (a demo
// user's password is set only when the account is created). `password` is
// the demo users' password, a setting of --seed-demo only.
void seed_demo(db::Database& db, const std::string& password);

}  // namespace murvane::service
