/*
 * Reads and writes rows of server_invites through prepared statements on a db::Database the caller
 * passes in, turning each result row into an InviteRow and each InviteRow into the JSON a client
 * sees. The select helpers share kInviteColumns so that read_invite can take columns by position.
 * A nullable expiry or use limit maps to an empty optional in both directions.
 */
#include "servers/invite_store.hpp"

#include <sqlite3.h>

#include "servers/store.hpp"

namespace murvane::service::servers {

namespace {

using json = nlohmann::json;

// Column order is the contract with read_invite: index 4 is expires_at and 5 is max_uses, so any
// reordering here needs the same change there.
constexpr std::string_view kInviteColumns =
    "id, server_id, code, creator_id, expires_at, max_uses, use_count, created_at";

// Expects a statement that has just stepped onto a row selected with kInviteColumns.
InviteRow read_invite(const db::Statement& stmt) {
  InviteRow invite;
  invite.id = stmt.column_text(0);
  invite.server_id = stmt.column_text(1);
  invite.code = stmt.column_text(2);
  invite.creator_id = stmt.column_text(3);
  if (!stmt.column_is_null(4)) invite.expires_at = stmt.column_text(4);
  if (!stmt.column_is_null(5)) invite.max_uses = stmt.column_int(5);
  invite.use_count = stmt.column_int(6);
  invite.created_at = stmt.column_text(7);
  return invite;
}

}  // namespace

bool code_in_use(db::Database& db, std::string_view code) {
  // ?1 appears in both halves and is bound once, so invite codes and server vanity codes share one
  // namespace. step() is true as soon as either half yields a row.
  auto stmt = db.prepare(
      "SELECT 1 FROM server_invites WHERE code = ?1 UNION ALL "
      "SELECT 1 FROM servers WHERE vanity_code = ?1");
  stmt.bind(1, code);
  return stmt.step();
}

void insert_invite(db::Database& db, const InviteRow& invite) {
  // use_count is written as 0 in the statement itself, so whatever use_count the InviteRow carries
  // is ignored.
  auto insert = db.prepare(
      "INSERT INTO server_invites (id, server_id, code, creator_id, expires_at, max_uses, "
      "use_count, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
  insert.bind(1, invite.id)
      .bind(2, invite.server_id)
      .bind(3, invite.code)
      .bind(4, invite.creator_id);
  if (invite.expires_at) {
    insert.bind(5, *invite.expires_at);
  } else {
    insert.bind_null(5);
  }
  if (invite.max_uses) {
    insert.bind(6, *invite.max_uses);
  } else {
    insert.bind_null(6);
  }
  insert.bind(7, invite.created_at).run();
}

std::optional<InviteRow> find_invite_by_code(db::Database& db, std::string_view code) {
  auto stmt =
      db.prepare("SELECT " + std::string(kInviteColumns) + " FROM server_invites WHERE code = ?");
  stmt.bind(1, code);
  if (!stmt.step()) return std::nullopt;
  return read_invite(stmt);
}

std::vector<InviteRow> invites_of(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare("SELECT " + std::string(kInviteColumns) +
                         " FROM server_invites WHERE server_id = ? ORDER BY created_at DESC, id");
  stmt.bind(1, server_id);
  std::vector<InviteRow> invites;
  while (stmt.step()) invites.push_back(read_invite(stmt));
  return invites;
}

bool delete_invite(db::Database& db, std::string_view server_id, std::string_view invite_id) {
  db.prepare("DELETE FROM server_invites WHERE id = ? AND server_id = ?")
      .bind(1, invite_id)
      .bind(2, server_id)
      .run();
  // sqlite3_changes counts the rows of the latest statement on this connection. Because the WHERE
  // also needs server_id, an invite id of another server counts 0 and gives false.
  return sqlite3_changes(db.handle()) > 0;
}

void count_invite_use(db::Database& db, std::string_view invite_id) {
  // Adds one without looking at max_uses or expires_at. An unknown id changes no row and reports
  // nothing.
  db.prepare("UPDATE server_invites SET use_count = use_count + 1 WHERE id = ?")
      .bind(1, invite_id)
      .run();
}

json invite_json(db::Database& db, const InviteRow& invite) {
  // A creator for whom user_display_name gives nothing shows as null.
  const auto creator = user_display_name(db, invite.creator_id);
  return {{"id", invite.id},
          {"code", invite.code},
          {"expiresAt", invite.expires_at ? json(*invite.expires_at) : json(nullptr)},
          {"maxUses", invite.max_uses ? json(*invite.max_uses) : json(nullptr)},
          {"useCount", invite.use_count},
          {"creatorDisplayName", creator ? json(*creator) : json(nullptr)},
          {"createdAt", invite.created_at}};
}

}  // namespace murvane::service::servers
