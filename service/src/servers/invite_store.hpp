#pragma once

// Invites of a server: their rows and the statements on them. Callers hold
// the connection.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::servers {

struct InviteRow {
  std::string id;
  std::string server_id;
  std::string code;
  std::string creator_id;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> max_uses;
  std::int64_t use_count = 0;
  std::string created_at;
};

// True when the code is taken by an invite or a server's vanity code.
bool code_in_use(db::Database& db, std::string_view code);
void insert_invite(db::Database& db, const InviteRow& invite);
std::optional<InviteRow> find_invite_by_code(db::Database& db, std::string_view code);
// Newest first.
std::vector<InviteRow> invites_of(db::Database& db, std::string_view server_id);
// False when the server has no such invite.
bool delete_invite(db::Database& db, std::string_view server_id, std::string_view invite_id);
void count_invite_use(db::Database& db, std::string_view invite_id);

nlohmann::json invite_json(db::Database& db, const InviteRow& invite);

}  // namespace murvane::service::servers
