/*
 * Runs the SQL writes that reshape a server. Each function prepares its statements on the caller's
 * connection and runs them in sequence, with no transaction of its own. Deletions first remove the
 * permission_overrides rows tied to the deleted role, channel, category or server, and then remove
 * the row itself. Optional text fields go through bind_text_or_null, so an empty optional is
 * stored as NULL. Position setters write the given value as is; only delete_role and
 * delete_category rearrange positions afterwards.
 */
#include "servers/structure_store.hpp"

#include "servers/server_setup.hpp"

namespace murvane::service::servers {

namespace {

// Binds the string when present and SQL NULL otherwise, so clearing a colour, topic, category or
// vanity code is stored as NULL rather than as text.
void bind_text_or_null(db::Statement& stmt, int index, const std::optional<std::string>& value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}

}  // namespace

// Rewrites every editable column from the row in one statement and leaves position untouched. The
// two flags and the permissions are bound as 64-bit integers, so true is stored as 1 and false as
// 0.
void update_role(db::Database& db, const RoleRow& role) {
  auto update = db.prepare(
      "UPDATE server_roles SET name = ?, color_hex = ?, permissions = ?, display_separately = ?, "
      "mentionable = ? WHERE id = ?");
  update.bind(1, role.name);
  bind_text_or_null(update, 2, role.color_hex);
  update.bind(3, static_cast<std::int64_t>(role.permissions))
      .bind(4, static_cast<std::int64_t>(role.display_separately))
      .bind(5, static_cast<std::int64_t>(role.mentionable))
      .bind(6, role.id)
      .run();
}

void delete_role(db::Database& db, std::string_view server_id, std::string_view role_id) {
  // Role overrides are matched on target_type 'Role' plus the id, and they are removed before the
  // role itself.
  db.prepare("DELETE FROM permission_overrides WHERE target_type = 'Role' AND target_id = ?")
      .bind(1, role_id)
      .run();
  db.prepare("DELETE FROM server_roles WHERE id = ?").bind(1, role_id).run();
  // Runs after the row is gone, so the renumbering sees only the roles the server still has.
  normalise_role_positions(db, server_id);
}

void set_role_position(db::Database& db, std::string_view role_id, std::int64_t position) {
  db.prepare("UPDATE server_roles SET position = ? WHERE id = ?")
      .bind(1, position)
      .bind(2, role_id)
      .run();
}

void give_member_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                      std::string_view role_id) {
  // OR IGNORE turns the insert into a no-op instead of an error when it would break a constraint
  // of the table.
  db.prepare(
        "INSERT OR IGNORE INTO server_member_roles (server_id, user_id, role_id) "
        "VALUES (?, ?, ?)")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, role_id)
      .run();
}

void take_member_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                      std::string_view role_id) {
  // Removing a grant that does not exist matches no row and is not an error.
  db.prepare("DELETE FROM server_member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, role_id)
      .run();
}

void update_channel(db::Database& db, const ChannelRow& channel) {
  auto update =
      db.prepare("UPDATE channels SET name = ?, topic = ?, slowmode_seconds = ? WHERE id = ?");
  update.bind(1, channel.name);
  bind_text_or_null(update, 2, channel.topic);
  update.bind(3, channel.slowmode_seconds).bind(4, channel.id).run();
}

void delete_channel(db::Database& db, std::string_view channel_id) {
  db.prepare("DELETE FROM permission_overrides WHERE surface_id = ?").bind(1, channel_id).run();
  db.prepare("DELETE FROM channels WHERE id = ?").bind(1, channel_id).run();
}

void rename_category(db::Database& db, std::string_view category_id, std::string_view name) {
  db.prepare("UPDATE channel_categories SET name = ? WHERE id = ?")
      .bind(1, name)
      .bind(2, category_id)
      .run();
}

// Top-level channels and the other categories share one position sequence. ?1 and ?2 are numbered
// parameters, each used twice.
void delete_category(db::Database& db, std::string_view server_id, std::string_view category_id) {
  auto top = db.prepare(
      "SELECT MAX(position) FROM (SELECT position FROM channels WHERE server_id = ?1 AND "
      "category_id IS NULL UNION ALL SELECT position FROM channel_categories WHERE "
      "server_id = ?1 AND id <> ?2)");
  top.bind(1, server_id).bind(2, category_id);
  top.step();
  // The base is one past the highest remaining top-level position, or 0 when nothing else is at
  // the top. For example, top-level channels at 0 and 1 and another category at 2 give MAX 2 and a
  // base of 3. The deleted category's channels at 0 and 1 then move to 3 and 4, in the same order.
  const std::int64_t base = top.column_is_null(0) ? 0 : top.column_int(0) + 1;
  db.prepare(
        "UPDATE channels SET position = ? + position, category_id = NULL WHERE category_id = ?")
      .bind(1, base)
      .bind(2, category_id)
      .run();
  // The category's overrides are removed only after its channels have been moved out, and the
  // category row goes last.
  db.prepare("DELETE FROM permission_overrides WHERE surface_id = ?").bind(1, category_id).run();
  db.prepare("DELETE FROM channel_categories WHERE id = ?").bind(1, category_id).run();
}

void set_category_position(db::Database& db, std::string_view category_id, std::int64_t position) {
  db.prepare("UPDATE channel_categories SET position = ? WHERE id = ?")
      .bind(1, position)
      .bind(2, category_id)
      .run();
}

void place_channel(db::Database& db, std::string_view channel_id,
                   const std::optional<std::string>& category_id, std::int64_t position) {
  auto stmt = db.prepare("UPDATE channels SET category_id = ?, position = ? WHERE id = ?");
  bind_text_or_null(stmt, 1, category_id);
  stmt.bind(2, position).bind(3, channel_id).run();
}

void rename_server(db::Database& db, std::string_view server_id, std::string_view name) {
  db.prepare("UPDATE servers SET name = ? WHERE id = ?").bind(1, name).bind(2, server_id).run();
}

void set_vanity_code(db::Database& db, std::string_view server_id,
                     const std::optional<std::string>& code) {
  auto update = db.prepare("UPDATE servers SET vanity_code = ? WHERE id = ?");
  bind_text_or_null(update, 1, code);
  update.bind(2, server_id).run();
}

// The server's own current vanity code does not count as taken, but any invite code does, whatever
// server it belongs to. step reports whether a first row came back, so one match in either half is
// enough.
bool vanity_code_taken(db::Database& db, std::string_view server_id, std::string_view code) {
  auto stmt = db.prepare(
      "SELECT 1 FROM servers WHERE vanity_code = ?1 AND id <> ?2 UNION ALL "
      "SELECT 1 FROM server_invites WHERE code = ?1");
  stmt.bind(1, code).bind(2, server_id);
  return stmt.step();
}

void delete_server(db::Database& db, std::string_view server_id) {
  db.prepare("DELETE FROM permission_overrides WHERE server_id = ?").bind(1, server_id).run();
  db.prepare("DELETE FROM servers WHERE id = ?").bind(1, server_id).run();
}

void set_mentions_enabled(db::Database& db, std::string_view server_id, std::string_view user_id,
                          bool enabled) {
  // The flag is stored as 1 or 0.
  db.prepare("UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? AND user_id = ?")
      .bind(1, static_cast<std::int64_t>(enabled ? 1 : 0))
      .bind(2, server_id)
      .bind(3, user_id)
      .run();
}

}  // namespace murvane::service::servers
