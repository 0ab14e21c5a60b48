/*
 * Reads and writes rows of server_reaction_roles, plus two existence checks on messages and member
 * roles that bindings need. Every binding SELECT starts from kColumns and goes through read_all,
 * so the column order there must match ReactionRoleRow's field order. created_at is set on insert
 * and is used only for ordering.
 */
#include "servers/reaction_role_store.hpp"

#include "rest/ids.hpp"

namespace murvane::service::servers {

namespace {

// The trailing space is needed because each caller appends its WHERE clause directly after it.
constexpr std::string_view kColumns =
    "SELECT id, server_id, channel_id, message_id, emoji_key, role_id, creator_id "
    "FROM server_reaction_roles ";

std::vector<ReactionRoleRow> read_all(db::Statement& stmt) {
  std::vector<ReactionRoleRow> rows;
  while (stmt.step()) {
    // Positional construction: column i fills the i-th field, in the order id, server_id,
    // channel_id, message_id, emoji_key, role_id, creator_id.
    rows.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                    stmt.column_text(3), stmt.column_text(4), stmt.column_text(5),
                    stmt.column_text(6)});
  }
  return rows;
}

}  // namespace

std::vector<ReactionRoleRow> reaction_roles_of(db::Database& db, std::string_view server_id) {
  // Oldest bindings first, with id breaking ties between equal timestamps.
  auto stmt = db.prepare(std::string(kColumns) + "WHERE server_id = ? ORDER BY created_at, id");
  stmt.bind(1, server_id);
  return read_all(stmt);
}

std::optional<ReactionRoleRow> find_reaction_role(db::Database& db, std::string_view server_id,
                                                  std::string_view binding_id) {
  // Scoping to the server means an id from another server finds nothing.
  auto stmt = db.prepare(std::string(kColumns) + "WHERE server_id = ? AND id = ?");
  stmt.bind(1, server_id).bind(2, binding_id);
  auto rows = read_all(stmt);
  if (rows.empty()) return std::nullopt;
  // At most one row can match because id is the primary key.
  return std::move(rows.front());
}

bool reaction_role_exists(db::Database& db, std::string_view message_id, std::string_view emoji_key,
                          std::string_view role_id) {
  auto stmt = db.prepare(
      "SELECT 1 FROM server_reaction_roles WHERE message_id = ? AND emoji_key = ? AND role_id = ?");
  stmt.bind(1, message_id).bind(2, emoji_key).bind(3, role_id);
  // True when at least one row matches. Only existence is read.
  return stmt.step();
}

void insert_reaction_role(db::Database& db, const ReactionRoleRow& binding) {
  db.prepare(
        "INSERT INTO server_reaction_roles (id, server_id, channel_id, message_id, emoji_key, "
        "role_id, creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, binding.id)
      .bind(2, binding.server_id)
      .bind(3, binding.channel_id)
      .bind(4, binding.message_id)
      .bind(5, binding.emoji_key)
      .bind(6, binding.role_id)
      .bind(7, binding.creator_id)
      .bind(8, rest::now_iso())
      .run();
}

void delete_reaction_role(db::Database& db, std::string_view binding_id) {
  // Deletes by id alone. The route finds the binding through find_reaction_role first, which is
  // scoped to the server.
  db.prepare("DELETE FROM server_reaction_roles WHERE id = ?").bind(1, binding_id).run();
}

std::vector<ReactionRoleRow> reaction_roles_for(db::Database& db, std::string_view message_id,
                                                std::string_view emoji_key) {
  // No server filter here. binding_acts later checks each binding against its own server.
  auto stmt = db.prepare(std::string(kColumns) + "WHERE message_id = ? AND emoji_key = ?");
  stmt.bind(1, message_id).bind(2, emoji_key);
  return read_all(stmt);
}

bool channel_message_in(db::Database& db, std::string_view message_id,
                        std::string_view channel_id) {
  // The message must be a live channel message in that channel. Deleted messages do not count.
  auto stmt = db.prepare(
      "SELECT 1 FROM channel_messages WHERE id = ? AND channel_id = ? AND place_kind = 'channel' "
      "AND deleted_at IS NULL");
  stmt.bind(1, message_id).bind(2, channel_id);
  return stmt.step();
}

bool member_holds_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                       std::string_view role_id) {
  auto stmt = db.prepare(
      "SELECT 1 FROM server_member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?");
  stmt.bind(1, server_id).bind(2, user_id).bind(3, role_id);
  // True only when the member has an explicit row for that role.
  return stmt.step();
}

nlohmann::json reaction_role_json(const ReactionRoleRow& binding) {
  // server_id and creator_id are left out of the answer.
  return {{"id", binding.id},
          {"channelId", binding.channel_id},
          {"messageId", binding.message_id},
          {"emojiKey", binding.emoji_key},
          {"roleId", binding.role_id}};
}

}  // namespace murvane::service::servers
