/*
 * Runs the moderation statements on server_members, server_bans and server_moderation_log, and
 * shapes ban and log rows as JSON. Bans stay as rows with an is_active flag, so lifting a ban
 * marks its row instead of deleting it. record_ban reuses an active ban found through
 * active_ban_id instead of adding a second row. Log entries are read with actor and target display
 * names joined in, and old action types are mapped to LogKind names as they are read.
 */
#include "servers/moderation_store.hpp"

#include "rest/ids.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

namespace {

using json = nlohmann::json;

std::optional<std::string> optional_text(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

json optional_json(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// An empty optional binds SQL NULL; this is how a time-out is cleared and a missing reason is
// stored.
void bind_text_or_null(db::Statement& stmt, int index, std::optional<std::string_view> value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}

// Entries written before the log used its present action types.
std::string current_action_type(std::string type) {
  static const std::pair<std::string_view, std::string_view> kRenamed[] = {
      {"member_timed_out", LogKind::kTimeout}, {"member_timeout_cleared", LogKind::kTimeoutCleared},
      {"member_banned", LogKind::kBan},        {"member_unbanned", LogKind::kBanLifted},
      {"member_kicked", LogKind::kKick},       {"member_muted", LogKind::kMute},
      {"member_unmuted", LogKind::kUnmute}};
  // For example, a stored "member_banned" comes back as "ban". Any other type, including the
  // present names, is returned unchanged.
  for (const auto& [old_type, new_type] : kRenamed) {
    if (type == old_type) return std::string(new_type);
  }
  return type;
}

}  // namespace

void set_member_muted(db::Database& db, std::string_view server_id, std::string_view user_id,
                      bool muted) {
  // The flag is stored as 0 or 1. For a user who is not a member of the server, no row changes and
  // no error is raised.
  db.prepare("UPDATE server_members SET is_muted = ? WHERE server_id = ? AND user_id = ?")
      .bind(1, static_cast<std::int64_t>(muted))
      .bind(2, server_id)
      .bind(3, user_id)
      .run();
}

void set_member_timeout(db::Database& db, std::string_view server_id, std::string_view user_id,
                        std::optional<std::string_view> until) {
  auto stmt = db.prepare(
      "UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?");
  bind_text_or_null(stmt, 1, until);
  stmt.bind(2, server_id).bind(3, user_id).run();
}

void record_ban(db::Database& db, std::string_view server_id, std::string_view user_id,
                std::string_view actor_id, std::optional<std::string_view> reason) {
  // A repeat ban keeps the id and created_at of the active ban and replaces only the reason and
  // the actor. A repeat with no reason clears the earlier reason.
  if (const auto ban = active_ban_id(db, server_id, user_id)) {
    auto update = db.prepare("UPDATE server_bans SET reason = ?, actor_id = ? WHERE id = ?");
    bind_text_or_null(update, 1, reason);
    update.bind(2, actor_id).bind(3, *ban).run();
    return;
  }
  auto insert = db.prepare(
      "INSERT INTO server_bans (id, server_id, user_id, reason, is_active, actor_id, created_at) "
      "VALUES (?, ?, ?, ?, 1, ?, ?)");
  insert.bind(1, rest::new_uuid()).bind(2, server_id).bind(3, user_id);
  bind_text_or_null(insert, 4, reason);
  insert.bind(5, actor_id).bind(6, rest::now_iso()).run();
}

bool lift_ban(db::Database& db, std::string_view server_id, std::string_view user_id) {
  // With no active ban, nothing is written and false is returned; the route turns that into a 404.
  if (!active_ban_id(db, server_id, user_id)) return false;
  // Matches on is_active = 1 rather than on the id found above, so every active row of this server
  // and user is lifted with the same lifted_at.
  db.prepare(
        "UPDATE server_bans SET is_active = 0, lifted_at = ? WHERE server_id = ? AND user_id = ? "
        "AND is_active = 1")
      .bind(1, rest::now_iso())
      .bind(2, server_id)
      .bind(3, user_id)
      .run();
  return true;
}

std::vector<BanRow> bans_of(db::Database& db, std::string_view server_id) {
  // The inner join on users leaves out bans whose user has no users row. The left join keeps bans
  // whose actor is gone, with a null actor name. Equal created_at values are ordered by rowid,
  // newest insert first.
  auto stmt = db.prepare(
      "SELECT b.id, b.user_id, u.username, u.display_name, b.reason, b.is_active, b.lifted_at, "
      "b.created_at, a.display_name FROM server_bans b JOIN users u ON u.id = b.user_id "
      "LEFT JOIN users a ON a.id = b.actor_id WHERE b.server_id = ? "
      "ORDER BY b.created_at DESC, b.rowid DESC");
  stmt.bind(1, server_id);
  std::vector<BanRow> bans;
  while (stmt.step()) {
    // Aggregate initialisation by position, so the order here must follow the field order of
    // BanRow.
    bans.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                    stmt.column_text(3), optional_text(stmt, 4), stmt.column_int(5) != 0,
                    optional_text(stmt, 6), stmt.column_text(7), optional_text(stmt, 8)});
  }
  return bans;
}

json ban_json(const BanRow& ban) {
  return {{"id", ban.id},
          {"userId", ban.user_id},
          {"username", ban.username},
          {"displayName", ban.display_name},
          {"reason", optional_json(ban.reason)},
          {"isActive", ban.is_active},
          {"liftedAt", optional_json(ban.lifted_at)},
          {"createdAt", ban.created_at},
          {"actorDisplayName", optional_json(ban.actor_display_name)}};
}

std::vector<LogEntryRow> moderation_log_of(db::Database& db, std::string_view server_id) {
  // At most 500 rows are returned; older entries stay in the table. Both joins are left joins, so
  // an entry whose actor or target is gone still appears, with null names.
  auto stmt = db.prepare(
      "SELECT l.id, l.action_type, a.display_name, t.display_name, l.reason, l.created_at "
      "FROM server_moderation_log l LEFT JOIN users a ON a.id = l.actor_id "
      "LEFT JOIN users t ON t.id = l.target_id WHERE l.server_id = ? "
      "ORDER BY l.created_at DESC, l.rowid DESC LIMIT 500");
  stmt.bind(1, server_id);
  // Entries of the same millisecond keep the order they were written in.
  std::vector<LogEntryRow> entries;
  while (stmt.step()) {
    entries.push_back({stmt.column_text(0), current_action_type(stmt.column_text(1)),
                       optional_text(stmt, 2), optional_text(stmt, 3), optional_text(stmt, 4),
                       stmt.column_text(5)});
  }
  return entries;
}

json log_entry_json(const LogEntryRow& entry) {
  return {{"id", entry.id},
          {"actionType", entry.action_type},
          {"actorDisplayName", optional_json(entry.actor_display_name)},
          {"targetDisplayName", optional_json(entry.target_display_name)},
          {"reason", optional_json(entry.reason)},
          {"createdAt", entry.created_at}};
}

}  // namespace murvane::service::servers
