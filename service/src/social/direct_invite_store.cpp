/*
 * Creates invite rows with unique short codes for direct invites and renders them as invite-list
 * JSON. insert_direct_invite picks a code, stamps the times and inserts the row;
 * direct_invite_record then formats the returned struct, looking up only the creator's display
 * name.
 */
#include "social/direct_invite_store.hpp"

#include <chrono>

#include "rest/ids.hpp"
#include "servers/ids.hpp"
#include "servers/store.hpp"

namespace murvane::service::social {

namespace {

constexpr std::size_t kCodeLength = 10;

// True when the code matches an invite code or a server vanity code; UNION ALL is enough because
// any single row answers, and step reports whether one came back.
bool code_in_use(db::Database& db, const std::string& code) {
  auto stmt = db.prepare(
      "SELECT 1 FROM server_invites WHERE code = ?1 UNION ALL "
      "SELECT 1 FROM servers WHERE vanity_code = ?1");
  stmt.bind(1, code);
  return stmt.step();
}

}  // namespace

DirectInvite insert_direct_invite(db::Database& db, std::string_view server_id,
                                  std::string_view creator_id, std::int64_t hours,
                                  std::int64_t max_uses) {
  DirectInvite invite;
  invite.id = rest::new_uuid();
  // Draws 10-character codes until one is free in both tables; the loop sets no limit on attempts.
  do {
    invite.code = servers::random_code(kCodeLength);
  } while (code_in_use(db, invite.code));
  invite.creator_id = std::string(creator_id);
  invite.created_at = rest::now_iso();
  // Counted from the current clock, so hours = 24 gives a moment one day after now; use_count
  // starts at 0 in the insert below.
  invite.expires_at = rest::iso_time(std::chrono::system_clock::now() + std::chrono::hours(hours));
  invite.max_uses = max_uses;
  db.prepare(
        "INSERT INTO server_invites (id, server_id, code, creator_id, expires_at, max_uses, "
        "use_count, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)")
      .bind(1, invite.id)
      .bind(2, server_id)
      .bind(3, invite.code)
      .bind(4, creator_id)
      .bind(5, invite.expires_at)
      .bind(6, invite.max_uses)
      .bind(7, invite.created_at)
      .run();
  return invite;
}

nlohmann::json direct_invite_record(db::Database& db, const DirectInvite& invite) {
  const auto creator = servers::user_display_name(db, invite.creator_id);
  // useCount is written as 0 because the record describes an invite just inserted;
  // creatorDisplayName is null when no name is found.
  return {{"id", invite.id},
          {"code", invite.code},
          {"expiresAt", invite.expires_at},
          {"maxUses", invite.max_uses},
          {"useCount", 0},
          {"creatorDisplayName", creator ? nlohmann::json(*creator) : nlohmann::json(nullptr)},
          {"createdAt", invite.created_at}};
}

}  // namespace murvane::service::social
