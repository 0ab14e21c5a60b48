/*
 * Reads and writes the server tables through prepared statements and turns result rows into the
 * plain row structs. Each entity has a column-list constant and a reader that depends on exactly
 * that column order, so the two must change together. Single-row lookups return an empty optional
 * when no row matches, and every list query has a fixed ORDER BY. Member results get their role
 * ids in a second query that leaves out the default role. Permission bits read back are masked to
 * kAllPermissions.
 */
#include "servers/store.hpp"

#include <unordered_map>

#include "rest/ids.hpp"

namespace murvane::service::servers {

namespace {

// A NULL column becomes an empty optional, so NULL and an empty string stay distinct.
std::optional<std::string> optional_text(const db::Statement& stmt, int index) {
  if (stmt.column_is_null(index)) return std::nullopt;
  return stmt.column_text(index);
}

// Binds the text, or SQL NULL when the optional is empty.
void bind_optional(db::Statement& stmt, int index, const std::optional<std::string_view>& value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}

// Order must match read_server's indices 0..6. servers_of_user repeats the same list with an s.
// prefix, so a change here must be made there too.
constexpr std::string_view kServerColumns =
    "id, name, owner_id, icon_url, background_url, vanity_code, created_at";

// Positional brace initialisation, so ServerRow's field order must also line up with these
// columns.
ServerRow read_server(const db::Statement& stmt) {
  return ServerRow{stmt.column_text(0),    stmt.column_text(1),    stmt.column_text(2),
                   optional_text(stmt, 3), optional_text(stmt, 4), optional_text(stmt, 5),
                   stmt.column_text(6)};
}

// Order must match the indices read_role uses, from 0 for id to 8 for is_system_default.
constexpr std::string_view kRoleColumns =
    "id, server_id, name, color_hex, position, permissions, display_separately, mentionable, "
    "is_system_default";

// The three flags read as true for any non-zero integer. Stored permission bits outside
// kAllPermissions are dropped, so callers never see unknown bits.
RoleRow read_role(const db::Statement& stmt) {
  RoleRow role;
  role.id = stmt.column_text(0);
  role.server_id = stmt.column_text(1);
  role.name = stmt.column_text(2);
  role.color_hex = optional_text(stmt, 3);
  role.position = stmt.column_int(4);
  role.permissions = static_cast<PermissionSet>(stmt.column_int(5)) & kAllPermissions;
  role.display_separately = stmt.column_int(6) != 0;
  role.mentionable = stmt.column_int(7) != 0;
  role.is_system_default = stmt.column_int(8) != 0;
  return role;
}

// created_at is not selected, so a ChannelRow read here never carries it.
constexpr std::string_view kChannelColumns =
    "id, server_id, category_id, name, topic, type, position, slowmode_seconds";

ChannelRow read_channel(const db::Statement& stmt) {
  ChannelRow channel;
  channel.id = stmt.column_text(0);
  channel.server_id = stmt.column_text(1);
  channel.category_id = optional_text(stmt, 2);
  channel.name = stmt.column_text(3);
  channel.topic = optional_text(stmt, 4);
  channel.type = stmt.column_text(5);
  channel.position = stmt.column_int(6);
  channel.slowmode_seconds = stmt.column_int(7);
  return channel;
}

// The m. and u. prefixes only resolve in the `server_members m JOIN users u` form used by
// find_member and members_of. u.status fills preferred_status.
constexpr std::string_view kMemberColumns =
    "m.server_id, m.user_id, u.username, u.display_name, m.nickname, u.avatar_url, u.status, "
    "m.is_muted, m.is_text_muted, m.timed_out_until, m.mentions_enabled, m.joined_at";

// role_ids is left empty; find_member and members_of fill it afterwards.
MemberRow read_member(const db::Statement& stmt) {
  MemberRow member;
  member.server_id = stmt.column_text(0);
  member.user_id = stmt.column_text(1);
  member.username = stmt.column_text(2);
  member.display_name = stmt.column_text(3);
  member.nickname = optional_text(stmt, 4);
  member.avatar_url = optional_text(stmt, 5);
  member.preferred_status = stmt.column_text(6);
  member.is_muted = stmt.column_int(7) != 0;
  member.is_text_muted = stmt.column_int(8) != 0;
  member.timed_out_until = optional_text(stmt, 9);
  member.mentions_enabled = stmt.column_int(10) != 0;
  member.joined_at = stmt.column_text(11);
  return member;
}

}  // namespace

std::optional<ServerRow> find_server(db::Database& db, std::string_view server_id) {
  // Only the fixed column list is spliced into the SQL text; the id is bound as a parameter.
  auto stmt = db.prepare("SELECT " + std::string(kServerColumns) + " FROM servers WHERE id = ?");
  stmt.bind(1, server_id);
  if (!stmt.step()) return std::nullopt;
  return read_server(stmt);
}

// Only the first matching row is read.
std::optional<ServerRow> find_server_by_vanity(db::Database& db, std::string_view code) {
  auto stmt =
      db.prepare("SELECT " + std::string(kServerColumns) + " FROM servers WHERE vanity_code = ?");
  stmt.bind(1, code);
  if (!stmt.step()) return std::nullopt;
  return read_server(stmt);
}

// Ordered by the user's join time, with server id breaking ties between memberships that share a
// timestamp.
std::vector<ServerRow> servers_of_user(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare(
      "SELECT s.id, s.name, s.owner_id, s.icon_url, s.background_url, s.vanity_code, "
      "s.created_at FROM servers s JOIN server_members m ON m.server_id = s.id "
      "WHERE m.user_id = ? ORDER BY m.joined_at, s.id");
  stmt.bind(1, user_id);
  std::vector<ServerRow> rows;
  while (stmt.step()) rows.push_back(read_server(stmt));
  return rows;
}

// COUNT(*) returns one row even without matches, so an unknown server gives 0 rather than failing.
std::int64_t member_count(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM server_members WHERE server_id = ?");
  stmt.bind(1, server_id);
  stmt.step();
  return stmt.column_int(0);
}

// The default role, at position 0, comes last.
std::vector<RoleRow> roles_of(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare("SELECT " + std::string(kRoleColumns) +
                         " FROM server_roles WHERE server_id = ? "
                         "ORDER BY position DESC, name COLLATE NOCASE, id");
  stmt.bind(1, server_id);
  std::vector<RoleRow> rows;
  while (stmt.step()) rows.push_back(read_role(stmt));
  return rows;
}

std::optional<RoleRow> find_role(db::Database& db, std::string_view server_id,
                                 std::string_view role_id) {
  auto stmt = db.prepare("SELECT " + std::string(kRoleColumns) +
                         " FROM server_roles WHERE server_id = ? AND id = ?");
  stmt.bind(1, server_id).bind(2, role_id);
  if (!stmt.step()) return std::nullopt;
  return read_role(stmt);
}

// Ordered by position, with id breaking ties.
std::vector<CategoryRow> categories_of(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare(
      "SELECT id, server_id, name, position FROM channel_categories WHERE server_id = ? "
      "ORDER BY position, id");
  stmt.bind(1, server_id);
  std::vector<CategoryRow> rows;
  while (stmt.step()) {
    rows.push_back(
        {stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_int(3)});
  }
  return rows;
}

std::optional<CategoryRow> find_category(db::Database& db, std::string_view server_id,
                                         std::string_view category_id) {
  auto stmt = db.prepare(
      "SELECT id, server_id, name, position FROM channel_categories "
      "WHERE server_id = ? AND id = ?");
  stmt.bind(1, server_id).bind(2, category_id);
  if (!stmt.step()) return std::nullopt;
  return CategoryRow{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                     stmt.column_int(3)};
}

// Uncategorised channels come first, because `category_id IS NOT NULL` is 0 for them. The rest are
// grouped by category id, not by category position, and each group is ordered by position, then
// id.
std::vector<ChannelRow> channels_of(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare("SELECT " + std::string(kChannelColumns) +
                         " FROM channels WHERE server_id = ? "
                         "ORDER BY category_id IS NOT NULL, category_id, position, id");
  stmt.bind(1, server_id);
  std::vector<ChannelRow> rows;
  while (stmt.step()) rows.push_back(read_channel(stmt));
  return rows;
}

std::optional<ChannelRow> find_channel(db::Database& db, std::string_view server_id,
                                       std::string_view channel_id) {
  auto stmt = db.prepare("SELECT " + std::string(kChannelColumns) +
                         " FROM channels WHERE server_id = ? AND id = ?");
  stmt.bind(1, server_id).bind(2, channel_id);
  if (!stmt.step()) return std::nullopt;
  return read_channel(stmt);
}

// No server filter, so any channel id in the database matches.
std::optional<ChannelRow> find_channel_anywhere(db::Database& db, std::string_view channel_id) {
  auto stmt = db.prepare("SELECT " + std::string(kChannelColumns) + " FROM channels WHERE id = ?");
  stmt.bind(1, channel_id);
  if (!stmt.step()) return std::nullopt;
  return read_channel(stmt);
}

// True exactly when a membership row exists.
bool is_member(db::Database& db, std::string_view server_id, std::string_view user_id) {
  auto stmt = db.prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?");
  stmt.bind(1, server_id).bind(2, user_id);
  return stmt.step();
}

// Leaves out the default role and lists the highest position first, with id breaking ties.
std::vector<std::string> member_role_ids(db::Database& db, std::string_view server_id,
                                         std::string_view user_id) {
  auto stmt = db.prepare(
      "SELECT r.id FROM server_member_roles mr JOIN server_roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND mr.user_id = ? AND r.is_system_default = 0 "
      "ORDER BY r.position DESC, r.id");
  stmt.bind(1, server_id).bind(2, user_id);
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

// Uses two queries: the member row, then the role ids from member_role_ids.
std::optional<MemberRow> find_member(db::Database& db, std::string_view server_id,
                                     std::string_view user_id) {
  auto stmt = db.prepare("SELECT " + std::string(kMemberColumns) +
                         " FROM server_members m JOIN users u ON u.id = m.user_id "
                         "WHERE m.server_id = ? AND m.user_id = ?");
  stmt.bind(1, server_id).bind(2, user_id);
  if (!stmt.step()) return std::nullopt;
  MemberRow member = read_member(stmt);
  member.role_ids = member_role_ids(db, server_id, user_id);
  return member;
}

// Keyset pagination. The row comparison uses the same (joined_at, user_id) pair as the ORDER BY,
// so passing the last row's pair of one page starts the next page with no skips or repeats; e.g.
// after (t1, u5) the next row is (t1, u6) or a later joined_at.
std::vector<MemberRow> members_of(db::Database& db, std::string_view server_id,
                                  std::optional<std::pair<std::string, std::string>> after,
                                  std::optional<std::int64_t> limit) {
  std::string sql = "SELECT " + std::string(kMemberColumns) +
                    " FROM server_members m JOIN users u ON u.id = m.user_id "
                    "WHERE m.server_id = ?";
  if (after) sql += " AND (m.joined_at, m.user_id) > (?, ?)";
  sql += " ORDER BY m.joined_at, m.user_id";
  if (limit) sql += " LIMIT ?";
  auto stmt = db.prepare(sql);
  // The placeholder index moves only for clauses actually added, so the numbering stays right with
  // or without `after` and `limit`.
  int index = 1;
  stmt.bind(index++, server_id);
  if (after) {
    stmt.bind(index++, after->first);
    stmt.bind(index++, after->second);
  }
  if (limit) stmt.bind(index++, *limit);
  std::vector<MemberRow> rows;
  while (stmt.step()) rows.push_back(read_member(stmt));

  // Role ids of all listed members in one pass.
  auto roles = db.prepare(
      "SELECT mr.user_id, r.id FROM server_member_roles mr "
      "JOIN server_roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND r.is_system_default = 0 ORDER BY r.position DESC, r.id");
  roles.bind(1, server_id);
  // Holds the role assignments of every member of the server, not just the listed page, each list
  // in highest-position-first order.
  std::unordered_map<std::string, std::vector<std::string>> by_user;
  while (roles.step()) by_user[roles.column_text(0)].push_back(roles.column_text(1));
  for (auto& row : rows) {
    // Members with no entry keep an empty role_ids.
    if (auto it = by_user.find(row.user_id); it != by_user.end()) row.role_ids = it->second;
  }
  return rows;
}

// Rules come back in stored ordinal order. A target type name that target_type_from_name does not
// recognise becomes TargetType::Everyone, and allow and deny bits are masked to kAllPermissions.
std::vector<OverrideRule> rules_of(db::Database& db, std::string_view surface_id) {
  auto stmt = db.prepare(
      "SELECT target_type, target_id, allow_permissions, deny_permissions "
      "FROM permission_overrides WHERE surface_id = ? ORDER BY ordinal");
  stmt.bind(1, surface_id);
  std::vector<OverrideRule> rules;
  while (stmt.step()) {
    OverrideRule rule;
    rule.target_type = target_type_from_name(stmt.column_text(0)).value_or(TargetType::Everyone);
    rule.target_id = stmt.column_text(1);
    rule.allow = static_cast<PermissionSet>(stmt.column_int(2)) & kAllPermissions;
    rule.deny = static_cast<PermissionSet>(stmt.column_int(3)) & kAllPermissions;
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Deletes every rule of the surface, then inserts the given rules with ordinals 0..n-1 in vector
// order, so rules_of returns them as passed. An empty vector just clears the surface.
void replace_rules(db::Database& db, std::string_view server_id, std::string_view surface_id,
                   const std::vector<OverrideRule>& rules) {
  db.prepare("DELETE FROM permission_overrides WHERE surface_id = ?").bind(1, surface_id).run();
  auto insert = db.prepare(
      "INSERT INTO permission_overrides (server_id, surface_id, ordinal, target_type, target_id, "
      "allow_permissions, deny_permissions) VALUES (?, ?, ?, ?, ?, ?, ?)");
  std::int64_t ordinal = 0;
  for (const auto& rule : rules) {
    insert.reset();
    insert.bind(1, server_id)
        .bind(2, surface_id)
        .bind(3, ordinal++)
        .bind(4, target_type_name(rule.target_type))
        .bind(5, rule.target_id)
        .bind(6, static_cast<std::int64_t>(rule.allow))
        .bind(7, static_cast<std::int64_t>(rule.deny))
        .run();
  }
}

void add_member(db::Database& db, std::string_view server_id, std::string_view user_id,
                std::string_view joined_at) {
  db.prepare(
        "INSERT OR IGNORE INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, joined_at)
      .run();
}

// Removing a user who is not a member affects no rows and is not an error.
void remove_member(db::Database& db, std::string_view server_id, std::string_view user_id) {
  db.prepare("DELETE FROM server_members WHERE server_id = ? AND user_id = ?")
      .bind(1, server_id)
      .bind(2, user_id)
      .run();
}

// Only active bans count, and only the first matching id is returned.
std::optional<std::string> active_ban_id(db::Database& db, std::string_view server_id,
                                         std::string_view user_id) {
  auto stmt = db.prepare(
      "SELECT id FROM server_bans WHERE server_id = ? AND user_id = ? AND is_active = 1 LIMIT 1");
  stmt.bind(1, server_id).bind(2, user_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

// The entry's id and timestamp are generated here; target and reason are stored as NULL when
// absent.
void log_moderation(db::Database& db, std::string_view server_id, std::string_view action,
                    std::string_view actor_id, std::optional<std::string_view> target_id,
                    std::optional<std::string_view> reason) {
  auto stmt = db.prepare(
      "INSERT INTO server_moderation_log (id, server_id, action_type, actor_id, target_id, "
      "reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
  stmt.bind(1, rest::new_uuid()).bind(2, server_id).bind(3, action).bind(4, actor_id);
  bind_optional(stmt, 5, target_id);
  bind_optional(stmt, 6, reason);
  stmt.bind(7, rest::now_iso());
  stmt.run();
}

std::optional<std::string> user_display_name(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare("SELECT display_name FROM users WHERE id = ?");
  stmt.bind(1, user_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

// True exactly when a users row with that id exists.
bool user_exists(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare("SELECT 1 FROM users WHERE id = ?");
  stmt.bind(1, user_id);
  return stmt.step();
}

}  // namespace murvane::service::servers
