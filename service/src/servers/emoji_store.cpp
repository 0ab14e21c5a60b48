/*
 * Reads and writes servers' custom emojis and the picture columns of the servers table through
 * prepared SQL statements. Every emoji query selects kEmojiColumns from server_emojis joined to
 * servers, and read_emoji maps those columns by position into EmojiRow, so each emoji arrives with
 * its server's name. emoji_json turns a row into the API shape. set_server_picture swaps a picture
 * and hands back the old object key so the caller can remove the file.
 */
#include "servers/emoji_store.hpp"

namespace murvane::service::servers {

namespace {

using json = nlohmann::json;

// The column order must match the positional reads in read_emoji and the field order of EmojiRow;
// s.name becomes server_name.
constexpr std::string_view kEmojiColumns =
    "e.id, e.server_id, s.name, e.name, e.object_key, e.image_url, e.is_animated";

// Builds EmojiRow in field order; column 6 is read as an integer, and any non-zero value counts as
// animated.
EmojiRow read_emoji(const db::Statement& stmt) {
  return {stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),    stmt.column_text(3),
          stmt.column_text(4), stmt.column_text(5), stmt.column_int(6) != 0};
}

// Steps until the statement has no more rows; a query with no rows gives an empty vector.
std::vector<EmojiRow> read_all(db::Statement& stmt) {
  std::vector<EmojiRow> emojis;
  while (stmt.step()) emojis.push_back(read_emoji(stmt));
  return emojis;
}

}  // namespace

// Sorting by id after name keeps emojis with equal names in a fixed order between calls.
std::vector<EmojiRow> emojis_of(db::Database& db, std::string_view server_id) {
  auto stmt = db.prepare("SELECT " + std::string(kEmojiColumns) +
                         " FROM server_emojis e JOIN servers s ON s.id = e.server_id "
                         "WHERE e.server_id = ? ORDER BY e.name, e.id");
  stmt.bind(1, server_id);
  return read_all(stmt);
}

// Joining server_members on the bound user keeps only emojis of servers that user belongs to.
std::vector<EmojiRow> emojis_of_member(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare("SELECT " + std::string(kEmojiColumns) +
                         " FROM server_emojis e JOIN servers s ON s.id = e.server_id "
                         "JOIN server_members m ON m.server_id = e.server_id AND m.user_id = ? "
                         "ORDER BY s.name, s.id, e.name, e.id");
  stmt.bind(1, user_id);
  return read_all(stmt);
}

std::optional<EmojiRow> find_emoji(db::Database& db, std::string_view emoji_id) {
  auto stmt = db.prepare("SELECT " + std::string(kEmojiColumns) +
                         " FROM server_emojis e JOIN servers s ON s.id = e.server_id "
                         "WHERE e.id = ?");
  // A missing id leaves step() false, so the caller gets an empty optional rather than a row.
  stmt.bind(1, emoji_id);
  if (!stmt.step()) return std::nullopt;
  return read_emoji(stmt);
}

bool emoji_name_taken(db::Database& db, std::string_view server_id, std::string_view name,
                      std::string_view except_id) {
  auto stmt =
      db.prepare("SELECT 1 FROM server_emojis WHERE server_id = ? AND name = ? AND id <> ?");
  // Rows whose id equals except_id are excluded, so a rename can check the new name without
  // matching the emoji itself.
  stmt.bind(1, server_id).bind(2, name).bind(3, except_id);
  return stmt.step();
}

void insert_emoji(db::Database& db, const EmojiRow& emoji, std::string_view creator_id) {
  // created_at is filled in by SQLite as UTC text with milliseconds; server_name is not stored
  // here, since reads take it from the join.
  db.prepare(
        "INSERT INTO server_emojis (id, server_id, name, object_key, image_url, is_animated, "
        "creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, strftime('%Y-%m-%dT%H:%M:%fZ'))")
      .bind(1, emoji.id)
      .bind(2, emoji.server_id)
      .bind(3, emoji.name)
      .bind(4, emoji.object_key)
      .bind(5, emoji.image_url)
      .bind(6, static_cast<std::int64_t>(emoji.is_animated))
      .bind(7, creator_id)
      .run();
}

void rename_emoji(db::Database& db, std::string_view emoji_id, std::string_view name) {
  db.prepare("UPDATE server_emojis SET name = ? WHERE id = ?")
      .bind(1, name)
      .bind(2, emoji_id)
      .run();
}

void delete_emoji(db::Database& db, std::string_view emoji_id) {
  db.prepare("DELETE FROM server_emojis WHERE id = ?").bind(1, emoji_id).run();
}

// isExternal comes from the caller, not the row; sourceServerName is the joined server name.
json emoji_json(const EmojiRow& emoji, bool is_external) {
  return {{"id", emoji.id},
          {"name", emoji.name},
          {"imageUrl", emoji.image_url},
          {"isAnimated", emoji.is_animated},
          {"isExternal", is_external},
          {"sourceServerName", emoji.server_name}};
}

std::optional<std::string> set_server_picture(db::Database& db, std::string_view server_id,
                                              ServerPicture picture,
                                              std::optional<std::string_view> object_key,
                                              std::optional<std::string_view> url) {
  const bool icon = picture == ServerPicture::Icon;
  // The old key is read before the update overwrites it; a missing server or a NULL column leaves
  // previous empty.
  auto old = db.prepare(icon ? "SELECT icon_object_key FROM servers WHERE id = ?"
                             : "SELECT background_object_key FROM servers WHERE id = ?");
  old.bind(1, server_id);
  std::optional<std::string> previous;
  if (old.step() && !old.column_is_null(0)) previous = old.column_text(0);
  auto update = db.prepare(
      icon ? "UPDATE servers SET icon_url = ?, icon_object_key = ? WHERE id = ?"
           : "UPDATE servers SET background_url = ?, background_object_key = ? WHERE id = ?");
  // url and object_key are each bound as NULL when absent, independently of each other.
  if (url) {
    update.bind(1, *url);
  } else {
    update.bind_null(1);
  }
  if (object_key) {
    update.bind(2, *object_key);
  } else {
    update.bind_null(2);
  }
  update.bind(3, server_id).run();
  // When the new key equals the old one, nothing is returned, so the caller does not delete a file
  // that is still in use.
  if (previous && object_key && *previous == *object_key) return std::nullopt;
  return previous;
}

}  // namespace murvane::service::servers
