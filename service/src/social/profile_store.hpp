#pragma once

// Rows behind a user's profile as another user sees it, and private notes.
// Callers hold the connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "social/social_store.hpp"

namespace murvane::service::social {

struct ServerCard {
  std::string id;
  std::string name;
  std::optional<std::string> icon_url;
  std::int64_t member_count = 0;
};

// Servers that both users belong to, by name. With the same user twice, that
// user's own servers.
std::vector<ServerCard> shared_servers(db::Database& db, std::string_view a, std::string_view b);

bool share_a_server(db::Database& db, std::string_view a, std::string_view b);

// Accepted friends of both users (neither of the two), by display name. With
// the same user twice, that user's friends.
std::vector<UserCard> shared_friends(db::Database& db, std::string_view a, std::string_view b);

std::optional<std::string> find_note(db::Database& db, std::string_view author_id,
                                     std::string_view target_id);
// Stores the note, or deletes it when `content` is empty.
void save_note(db::Database& db, std::string_view author_id, std::string_view target_id,
               std::string_view content);

}  // namespace murvane::service::social
