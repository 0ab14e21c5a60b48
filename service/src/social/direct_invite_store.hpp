#pragma once

// Server invites made for one person and delivered into their direct
// conversation. Callers hold the connection.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::social {

struct DirectInvite {
  std::string id;
  std::string code;
  std::string creator_id;
  std::string expires_at;
  std::int64_t max_uses = 1;
  std::string created_at;
};

// Stores a new invite to the server by `creator_id`, with a fresh code that
// no invite or vanity address uses, lasting `hours` and good for `max_uses`.
DirectInvite insert_direct_invite(db::Database& db, std::string_view server_id,
                                  std::string_view creator_id, std::int64_t hours,
                                  std::int64_t max_uses);

// The invite record of the invite lists: {id, code, expiresAt, maxUses,
// useCount, creatorDisplayName, createdAt}.
nlohmann::json direct_invite_record(db::Database& db, const DirectInvite& invite);

}  // namespace murvane::service::social

namespace murvane::service::conversations {
struct ConversationServices;
}

namespace murvane::service::http {
class Router;
}

namespace murvane::service::social {

// POST /api/servers/{serverId}/invites/direct-messages.
void add_direct_invite_routes(http::Router& router, conversations::ConversationServices& services);

}  // namespace murvane::service::social
