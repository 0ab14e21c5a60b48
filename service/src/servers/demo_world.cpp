/*
 * Seeds two demo servers owned by the demo users, each with members, roles, categories, channels
 * and channel rules, built with the server setup helpers. seed_demo_servers looks the three users
 * up first. Then, inside one transaction, it checks each server by owner and name and builds only
 * the missing ones, so running it again adds nothing. Each seeding step uses ids returned by
 * earlier helpers (server, role, category, channel), so the steps must keep this order.
 */
#include "servers/demo_world.hpp"

#include "accounts/users.hpp"
#include "log.hpp"
#include "rest/ids.hpp"
#include "servers/server_setup.hpp"

namespace murvane::service::servers {

namespace {

// Grants a role to a member; INSERT OR IGNORE makes a repeated grant of the same server, user and
// role a no-op instead of an error.
void give_role(db::Database& db, const std::string& server_id, const std::string& user_id,
               const std::string& role_id) {
  db.prepare(
        "INSERT OR IGNORE INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, role_id)
      .run();
}

// True when the owner already has a server of that name, because step() yields a row only on a
// match; this is how reruns skip seeding.
bool server_exists(db::Database& db, const std::string& owner_id, std::string_view name) {
  auto stmt = db.prepare("SELECT 1 FROM servers WHERE owner_id = ? AND name = ?");
  stmt.bind(1, owner_id).bind(2, name);
  return stmt.step();
}

void seed_commons(db::Database& db, const std::string& ada, const std::string& linus,
                  const std::string& grace) {
  const auto server = create_server(db, ada, "Murvane Commons", true);
  add_member(db, server.id, linus, rest::now_iso());
  add_member(db, server.id, grace, rest::now_iso());

  // Each new role lands just above the default role: add the senior one first.
  const auto moderators =
      add_role(db, server.id, "Moderators",
               bit(Flag::KickMembers) | bit(Flag::MuteMembers) | bit(Flag::TimeoutMembers) |
                   bit(Flag::BanMembers) | bit(Flag::ManageMessages) | bit(Flag::MoveMembers) |
                   bit(Flag::ManageInvites),
               "#E67E22");
  // add_role is given no display options here, so the flag is set afterwards by a direct update
  // using the id add_role returned.
  db.prepare("UPDATE server_roles SET display_separately = 1 WHERE id = ?")
      .bind(1, moderators.id)
      .run();
  const auto regulars = add_role(db, server.id, "Regulars", bit(Flag::AddReactions), "#3498DB");
  db.prepare("UPDATE server_roles SET display_separately = 1, mentionable = 1 WHERE id = ?")
      .bind(1, regulars.id)
      .run();
  // Roles are granted only after both roles exist and after both users were added as members
  // above.
  give_role(db, server.id, grace, moderators.id);
  give_role(db, server.id, linus, regulars.id);

  const auto welcome = add_category(db, server.id, "Welcome");
  const auto announcements = add_channel(db, server.id, welcome.id, "announcements", "text",
                                         "News from the team. Read only for most of us.");
  add_channel(db, server.id, welcome.id, "rules", "text", "Be kind, stay on topic.");
  const auto chat = add_category(db, server.id, "Chat");
  add_channel(db, server.id, chat.id, "general", "text", "Anything goes.");
  add_channel(db, server.id, chat.id, "off-topic", "text", std::nullopt);
  const auto staff = add_channel(db, server.id, chat.id, "staff", "text", "Moderators only.");
  const auto voice = add_category(db, server.id, "Voice");
  add_channel(db, server.id, voice.id, "Lounge", "voice", std::nullopt);
  add_channel(db, server.id, voice.id, "Gaming", "voice", std::nullopt);

  // On announcements, the everyone rule and the Moderators rule put SendMessages in opposite
  // slots, matching the channel's read-only topic; the staff rules below do the same with
  // ViewChannel.
  replace_rules(db, server.id, announcements.id,
                {{TargetType::Everyone, "", 0, bit(Flag::SendMessages)},
                 {TargetType::Role, moderators.id, bit(Flag::SendMessages), 0}});
  replace_rules(db, server.id, staff.id,
                {{TargetType::Everyone, "", 0, bit(Flag::ViewChannel)},
                 {TargetType::Role, moderators.id, bit(Flag::ViewChannel), 0}});
  // This rule is attached to the Voice category id, not to a channel, and puts Stream in the same
  // slot as the Moderators rules above.
  replace_rules(db, server.id, voice.id, {{TargetType::Role, regulars.id, bit(Flag::Stream), 0}});
}

void seed_compiler_club(db::Database& db, const std::string& linus, const std::string& ada) {
  const auto server = create_server(db, linus, "Compiler Club", true);
  add_member(db, server.id, ada, rest::now_iso());
  // The NOT EXISTS guard leaves this server without a vanity code when another server already
  // holds it, instead of giving two servers the same code.
  db.prepare(
        "UPDATE servers SET vanity_code = 'compiler-club' WHERE id = ? AND NOT EXISTS "
        "(SELECT 1 FROM servers WHERE vanity_code = 'compiler-club')")
      .bind(1, server.id)
      .run();
  const auto maintainers = add_role(db, server.id, "Maintainers",
                                    bit(Flag::CreateChannels) | bit(Flag::EditChannels) |
                                        bit(Flag::ManageChannelOrder) | bit(Flag::ManageMessages),
                                    "#2ECC71");
  give_role(db, server.id, ada, maintainers.id);
  const auto text = add_category(db, server.id, "Text");
  add_channel(db, server.id, text.id, "general", "text", "Parsers, passes and pizza.");
  const auto help = add_channel(db, server.id, text.id, "help", "text", "Ask anything.");
  // Only the help channel gets the thirty-second slowmode, set by a direct update once add_channel
  // has returned its id.
  db.prepare("UPDATE channels SET slowmode_seconds = 30 WHERE id = ?").bind(1, help.id).run();
  const auto voice = add_category(db, server.id, "Voice");
  add_channel(db, server.id, voice.id, "Pairing", "voice", std::nullopt);
}

}  // namespace

void seed_demo_servers(db::Database& db) {
  const auto ada = accounts::find_user_by_username(db, "ada");
  const auto linus = accounts::find_user_by_username(db, "linus");
  const auto grace = accounts::find_user_by_username(db, "grace");
  // All three demo users must exist; if any one is missing, nothing is seeded, not even a server
  // whose owner does exist.
  if (!ada || !linus || !grace) {
    log_line("seed-demo: demo users missing; no demo servers added");
    return;
  }
  // Counts only the servers actually seeded in this run, for the log line written after the
  // transaction.
  int created = 0;
  // Both existence checks and both seeds use the transaction's handle tx, never db, so they all
  // run in one transaction.
  db.transaction([&](db::Database& tx) {
    if (!server_exists(tx, ada->id, "Murvane Commons")) {
      seed_commons(tx, ada->id, linus->id, grace->id);
      ++created;
    }
    if (!server_exists(tx, linus->id, "Compiler Club")) {
      seed_compiler_club(tx, linus->id, ada->id);
      ++created;
    }
  });
  log_line("seed-demo: " + std::to_string(created) + " demo server(s) created");
}

}  // namespace murvane::service::servers
