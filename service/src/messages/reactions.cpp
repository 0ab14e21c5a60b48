/*
 * Validates the emoji a request names, then reads and writes the message_reactions rows of one
 * message through the caller's connection. Unicode reactions carry the emoji text itself as key,
 * and custom ones carry a custom emoji id that must exist when the reaction is made. Both read
 * paths build each emoji's entry through entry_of, and emojis come out in the order each was first
 * used. Adding or removing a reaction informs the reaction-role follower only when a row actually
 * changed.
 */
#include "messages/reactions.hpp"

#include "http/api_error.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/emoji_store.hpp"
#include "servers/reaction_role_follow.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
namespace bhttp = http::bhttp;

// Longest emoji text accepted, in code points (flags, skin tones and family
// sequences are several code points each).
constexpr std::size_t kMaxEmojiChars = 16;

// Every validation failure of this file leaves through here as a 400 with the given reason in the
// metadata.
[[noreturn]] void invalid(std::string_view reason, std::string message) {
  throw http::ApiError(bhttp::status::bad_request, "messages.request_invalid", std::move(message),
                       {{"reason", reason}});
}

// Heuristic check on length, control characters and ASCII content, not a lookup of real emoji. A
// bare "1" or "#" is rejected because no byte is at least 0x80, while a keycap sequence passes
// because its extra code points are non-ASCII.
bool looks_like_emoji(std::string_view text) {
  if (text.empty() || rest::utf8_length(text) == 0 || rest::utf8_length(text) > kMaxEmojiChars) {
    return false;
  }
  if (rest::has_control_characters(text)) return false;
  bool beyond_ascii = false;
  for (const unsigned char c : text) {
    if (c >= 0x80) {
      beyond_ascii = true;
    } else if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Keycaps hold '#', '*' or a digit; letters and spaces are never part
      // of an emoji.
      return false;
    }
  }
  // Text made only of allowed ASCII, such as "#*7", has no byte at or above 0x80 and is refused
  // here.
  return beyond_ascii;
}

// Custom emoji are looked up on every read, so a renamed emoji shows its current name in old
// reactions.
json custom_emoji_record(db::Database& db, const std::string& id) {
  if (const auto emoji = servers::find_emoji(db, id)) return servers::emoji_json(*emoji, false);
  // The emoji was deleted after the reaction: the reaction stays, nameless.
  return {{"id", id},
          {"name", ""},
          {"imageUrl", nullptr},
          {"isAnimated", false},
          {"isExternal", false}};
}

// Exactly one of unicodeEmoji and customEmoji is non-null, chosen by kind. The count is passed in
// because reaction_details starts it at zero and raises it per user row.
json entry_of(db::Database& db, const std::string& kind, const std::string& key,
              std::int64_t count) {
  const bool custom = kind == "custom";
  return {{"key", key},
          {"kind", kind},
          {"unicodeEmoji", custom ? json(nullptr) : json(key)},
          {"customEmoji", custom ? custom_emoji_record(db, key) : json(nullptr)},
          {"count", count}};
}

}  // namespace

ReactionEmoji requested_emoji(db::Database& db, const std::optional<std::string>& unicode,
                              const std::optional<std::string>& custom_id) {
  // Both present or both absent fail alike, since the two has_value results compare equal.
  if (unicode.has_value() == custom_id.has_value()) {
    invalid("emoji_required", "Name exactly one of unicodeEmoji and customEmojiId.");
  }
  if (unicode) {
    if (!looks_like_emoji(*unicode)) invalid("emoji_invalid", "unicodeEmoji is not an emoji.");
    return {"unicode", *unicode};
  }
  // The UUID shape check runs first, so malformed ids never reach the emoji lookup.
  if (!rest::is_uuid(*custom_id) || !servers::find_emoji(db, *custom_id)) {
    invalid("emoji_not_found", "The custom emoji was not found.");
  }
  return {"custom", *custom_id};
}

json reaction_list(db::Database& db, std::string_view message_id, std::string_view viewer_id) {
  // MAX(user_id = ?) is 1 when any row of the group belongs to the viewer, which gives
  // reactedByCurrentUser in the same pass as the counts. ORDER BY MIN(seq) puts the emoji reacted
  // with earliest first.
  auto stmt = db.prepare(
      "SELECT kind, emoji_key, COUNT(*), MAX(user_id = ?) FROM message_reactions "
      "WHERE message_id = ? GROUP BY kind, emoji_key ORDER BY MIN(seq)");
  stmt.bind(1, viewer_id).bind(2, message_id);
  auto list = json::array();
  while (stmt.step()) {
    auto entry = entry_of(db, stmt.column_text(0), stmt.column_text(1), stmt.column_int(2));
    // An empty viewer never matches anyone, even if some stored user_id were empty.
    entry["reactedByCurrentUser"] = !viewer_id.empty() && stmt.column_int(3) != 0;
    list.push_back(std::move(entry));
  }
  return list;
}

json reaction_details(db::Database& db, std::string_view message_id, std::string_view viewer_id,
                      const std::optional<ReactionEmoji>& only) {
  // With ?2 bound to NULL the filter is off and every emoji is returned. The outer ORDER BY keeps
  // each emoji's rows contiguous, which the grouping loop below depends on, and orders users
  // within an emoji by seq.
  auto stmt = db.prepare(
      "SELECT r.kind, r.emoji_key, r.user_id, u.display_name, u.username, u.avatar_url "
      "FROM message_reactions r LEFT JOIN users u ON u.id = r.user_id "
      "WHERE r.message_id = ?1 AND (?2 IS NULL OR (r.kind = ?2 AND r.emoji_key = ?3)) "
      "ORDER BY (SELECT MIN(seq) FROM message_reactions f WHERE f.message_id = r.message_id "
      "AND f.kind = r.kind AND f.emoji_key = r.emoji_key), r.seq");
  stmt.bind(1, message_id);
  if (only) {
    stmt.bind(2, only->kind).bind(3, only->key);
  } else {
    stmt.bind_null(2).bind_null(3);
  }
  auto list = json::array();
  while (stmt.step()) {
    const std::string kind = stmt.column_text(0);
    const std::string key = stmt.column_text(1);
    // A new entry starts whenever kind or key differs from the previous row. For rows (unicode A,
    // u1), (unicode A, u2), (custom B, u3), this builds two entries, with counts 2 and 1.
    if (list.empty() || list.back()["kind"] != kind || list.back()["key"] != key) {
      auto entry = entry_of(db, kind, key, 0);
      entry["users"] = json::array();
      list.push_back(std::move(entry));
    }
    auto& entry = list.back();
    const std::string user_id = stmt.column_text(2);
    entry["users"].push_back(
        {{"userId", user_id},
         {"displayName", stmt.column_is_null(3) ? "Deleted user" : stmt.column_text(3)},
         {"username", stmt.column_is_null(4) ? json(nullptr) : json(stmt.column_text(4))},
         {"avatarUrl", stmt.column_is_null(5) ? json(nullptr) : json(stmt.column_text(5))},
         {"isCurrentUser", user_id == viewer_id}});
    entry["count"] = entry["count"].get<std::int64_t>() + 1;
  }
  return {{"reactions", std::move(list)}};
}

bool add_reaction(db::Database& db, std::string_view message_id, std::string_view user_id,
                  const ReactionEmoji& emoji) {
  auto stmt = db.prepare(
      "INSERT OR IGNORE INTO message_reactions (message_id, user_id, kind, emoji_key, created_at) "
      "VALUES (?, ?, ?, ?, ?)");
  stmt.bind(1, message_id)
      .bind(2, user_id)
      .bind(3, emoji.kind)
      .bind(4, emoji.key)
      .bind(5, rest::now_iso())
      .run();
  // sqlite3_changes reports the rows changed by the latest statement on this connection. Zero
  // means the insert was ignored, so nothing new happened and reaction roles are not touched.
  if (sqlite3_changes(db.handle()) == 0) return false;
  servers::follow_reaction_roles(db, message_id, user_id, emoji.kind, emoji.key, true);
  return true;
}

bool remove_reaction(db::Database& db, std::string_view message_id, std::string_view user_id,
                     const ReactionEmoji& emoji) {
  db.prepare(
        "DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND kind = ? "
        "AND emoji_key = ?")
      .bind(1, message_id)
      .bind(2, user_id)
      .bind(3, emoji.kind)
      .bind(4, emoji.key)
      .run();
  // Deleting a reaction that was not there returns false and leaves reaction roles alone.
  if (sqlite3_changes(db.handle()) == 0) return false;
  servers::follow_reaction_roles(db, message_id, user_id, emoji.kind, emoji.key, false);
  return true;
}

void clear_reactions(db::Database& db, std::string_view message_id) {
  // Reaction roles are not informed here, unlike remove_reaction.
  db.prepare("DELETE FROM message_reactions WHERE message_id = ?").bind(1, message_id).run();
}

std::set<std::string> reactors(db::Database& db, std::string_view message_id) {
  auto stmt = db.prepare("SELECT DISTINCT user_id FROM message_reactions WHERE message_id = ?");
  stmt.bind(1, message_id);
  std::set<std::string> users;
  while (stmt.step()) users.insert(stmt.column_text(0));
  return users;
}

}  // namespace murvane::service::messages
