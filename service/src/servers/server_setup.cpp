/*
 * Builds a new server's starting structure and appends categories, channels, roles and bot
 * commands to existing servers, writing straight to the database. create_server inserts the server
 * row, its @everyone role at position 0, the owner's membership and the demo bot's commands, then,
 * unless bare, a text and a voice category with one channel each. Categories and uncategorised
 * channels draw positions from one shared top-level sequence, while channels inside a category
 * have their own. Non-default roles are kept numbered 1..n by normalise_role_positions, which
 * add_role calls after every insert.
 */
#include "servers/server_setup.hpp"

#include <array>

#include "rest/ids.hpp"

namespace murvane::service::servers {

namespace {

// One slash command of the built-in bot: the name stored in server_commands and the help text
// shown with it.
struct BotCommand {
  std::string_view name;
  std::string_view description;
};

// The command set install_demo_bot_commands writes into each server; the views refer to string
// literals, so they stay valid for the whole program.
constexpr std::array kDemoBotCommands{
    BotCommand{"roll", "Rolls a die: /roll or /roll 20 for a twenty-sided one."},
    BotCommand{"flip", "Flips a coin."},
    BotCommand{"echo", "Repeats the text after the command."},
};

// Returns one past the largest position the query finds, or 0 when it finds none, since MAX over
// no rows is NULL; e.g. positions 0, 1 and 4 give 5. The query must select MAX as column 0 and
// take the server id as parameter 1. With with_category, parameter 2 is the category, bound as
// NULL when absent so that `category_id IS ?` matches uncategorised channels.
std::int64_t next_position(db::Database& db, std::string_view sql, std::string_view server_id,
                           const std::optional<std::string>& category_id = std::nullopt,
                           bool with_category = false) {
  auto stmt = db.prepare(sql);
  stmt.bind(1, server_id);
  if (with_category) {
    if (category_id) {
      stmt.bind(2, *category_id);
    } else {
      stmt.bind_null(2);
    }
  }
  // A single step is enough: an aggregate without GROUP BY yields exactly one row, even on an
  // empty table.
  stmt.step();
  return stmt.column_is_null(0) ? 0 : stmt.column_int(0) + 1;
}

}  // namespace

ServerRow create_server(db::Database& db, std::string_view owner_id, std::string_view name,
                        bool bare) {
  // Icon, background and vanity code start empty, and created_at is reused below as the owner's
  // join time.
  ServerRow server{rest::new_uuid(), std::string(name), std::string(owner_id), std::nullopt,
                   std::nullopt,     std::nullopt,      rest::now_iso()};
  db.prepare("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)")
      .bind(1, server.id)
      .bind(2, server.name)
      .bind(3, server.owner_id)
      .bind(4, server.created_at)
      .run();
  // The default role is written with position 0 and is_system_default = 1. add_role and
  // normalise_role_positions rely on that flag to leave it below every other role.
  db.prepare(
        "INSERT INTO server_roles (id, server_id, name, position, permissions, "
        "is_system_default) VALUES (?, ?, '@everyone', 0, ?, 1)")
      .bind(1, rest::new_uuid())
      .bind(2, server.id)
      .bind(3, static_cast<std::int64_t>(kDefaultMemberPermissions))
      .run();
  // The owner joins with no role rows of their own; add_member ignores the insert if the
  // membership already exists.
  add_member(db, server.id, owner_id, server.created_at);
  // Demo commands are installed before the bare check, so bare servers get them too.
  install_demo_bot_commands(db, server.id);
  if (bare) return server;
  // On a new server the text category gets position 0. general gets 0 inside it, and the voice
  // category then gets 1 because add_category also counts existing categories.
  const auto text = add_category(db, server.id, "Text channels");
  add_channel(db, server.id, text.id, "general", "text", std::nullopt);
  const auto voice = add_category(db, server.id, "Voice channels");
  add_channel(db, server.id, voice.id, "Lounge", "voice", std::nullopt);
  return server;
}

// Uses the larger of the two next positions, so the category lands after both the existing
// categories and the uncategorised channels; e.g. categories at 0 and 1 plus a loose channel at 3
// give 4.
CategoryRow add_category(db::Database& db, std::string_view server_id, std::string_view name) {
  // Categories share the top-level sequence with channels outside a category.
  const std::int64_t position =
      std::max(next_position(db, "SELECT MAX(position) FROM channel_categories WHERE server_id = ?",
                             server_id),
               next_position(db,
                             "SELECT MAX(position) FROM channels WHERE server_id = ? AND "
                             "category_id IS NULL",
                             server_id));
  CategoryRow category{rest::new_uuid(), std::string(server_id), std::string(name), position};
  db.prepare("INSERT INTO channel_categories (id, server_id, name, position) VALUES (?, ?, ?, ?)")
      .bind(1, category.id)
      .bind(2, category.server_id)
      .bind(3, category.name)
      .bind(4, category.position)
      .run();
  return category;
}

ChannelRow add_channel(db::Database& db, std::string_view server_id,
                       std::optional<std::string> category_id, std::string_view name,
                       std::string_view type, std::optional<std::string> topic) {
  // Position within the channel's own sequence: among channels of the same category, or among
  // uncategorised channels when category_id is empty.
  std::int64_t position = next_position(
      db, "SELECT MAX(position) FROM channels WHERE server_id = ? AND category_id IS ?", server_id,
      category_id, true);
  // An uncategorised channel shares the top-level sequence with categories, so it must also come
  // after the last category.
  if (!category_id) {
    position = std::max(
        position,
        next_position(db, "SELECT MAX(position) FROM channel_categories WHERE server_id = ?",
                      server_id));
  }
  ChannelRow channel;
  channel.id = rest::new_uuid();
  channel.server_id = std::string(server_id);
  channel.category_id = std::move(category_id);
  channel.name = std::string(name);
  channel.topic = std::move(topic);
  channel.type = std::string(type);
  channel.position = position;
  // slowmode_seconds is inserted as 0, matching ChannelRow's default. created_at is stamped in the
  // database but not carried in the returned row.
  auto insert = db.prepare(
      "INSERT INTO channels (id, server_id, category_id, name, topic, type, position, "
      "slowmode_seconds, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)");
  insert.bind(1, channel.id).bind(2, channel.server_id);
  if (channel.category_id) {
    insert.bind(3, *channel.category_id);
  } else {
    insert.bind_null(3);
  }
  insert.bind(4, channel.name);
  if (channel.topic) {
    insert.bind(5, *channel.topic);
  } else {
    insert.bind_null(5);
  }
  insert.bind(6, channel.type).bind(7, channel.position).bind(8, rest::now_iso()).run();
  return channel;
}

RoleRow add_role(db::Database& db, std::string_view server_id, std::string_view name,
                 PermissionSet permissions, std::optional<std::string> color_hex) {
  // Every non-default role moves up one to free position 1 for the new role; e.g. roles at 1 and 2
  // become 2 and 3.
  db.prepare(
        "UPDATE server_roles SET position = position + 1 WHERE server_id = ? AND "
        "is_system_default = 0")
      .bind(1, server_id)
      .run();
  RoleRow role;
  role.id = rest::new_uuid();
  role.server_id = std::string(server_id);
  role.name = std::string(name);
  role.color_hex = std::move(color_hex);
  role.position = 1;
  // Bits outside kAllPermissions are dropped, and the masked value is both stored and returned.
  role.permissions = permissions & kAllPermissions;
  auto insert = db.prepare(
      "INSERT INTO server_roles (id, server_id, name, color_hex, position, permissions) "
      "VALUES (?, ?, ?, ?, 1, ?)");
  insert.bind(1, role.id).bind(2, role.server_id).bind(3, role.name);
  if (role.color_hex) {
    insert.bind(4, *role.color_hex);
  } else {
    insert.bind_null(4);
  }
  insert.bind(5, static_cast<std::int64_t>(role.permissions)).run();
  // Renumbering afterwards closes any gaps in the non-default sequence.
  normalise_role_positions(db, server_id);
  return role;
}

// Lowest position comes first, and ties are broken by name descending (case-insensitive), then id
// descending. This is the exact reverse of the listing order in roles_of, so tied roles keep their
// displayed order when they receive distinct numbers; e.g. positions 2, 5, 9 become 1, 2, 3.
void normalise_role_positions(db::Database& db, std::string_view server_id) {
  auto select = db.prepare(
      "SELECT id FROM server_roles WHERE server_id = ? AND is_system_default = 0 "
      "ORDER BY position, name COLLATE NOCASE DESC, id DESC");
  select.bind(1, server_id);
  // All ids are read before any update runs, and one prepared update is then reused for each of
  // them.
  std::vector<std::string> ids;
  while (select.step()) ids.push_back(select.column_text(0));
  auto update = db.prepare("UPDATE server_roles SET position = ? WHERE id = ?");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    update.reset();
    update.bind(1, static_cast<std::int64_t>(i + 1)).bind(2, ids[i]).run();
  }
  // The default role is set back to 0 on every call, whatever position it held before.
  db.prepare("UPDATE server_roles SET position = 0 WHERE server_id = ? AND is_system_default = 1")
      .bind(1, server_id)
      .run();
}

void install_demo_bot_commands(db::Database& db, std::string_view server_id) {
  // One prepared statement serves all commands; each command gets a fresh uuid and is reset and
  // rebound before it runs.
  auto insert = db.prepare(
      "INSERT OR IGNORE INTO server_commands (id, server_id, bot_key, bot_display_name, name, "
      "description) VALUES (?, ?, ?, ?, ?, ?)");
  for (const auto& command : kDemoBotCommands) {
    insert.reset();
    insert.bind(1, rest::new_uuid())
        .bind(2, server_id)
        .bind(3, kDemoBotKey)
        .bind(4, kDemoBotName)
        .bind(5, command.name)
        .bind(6, command.description)
        .run();
  }
}

}  // namespace murvane::service::servers
