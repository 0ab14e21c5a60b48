/*
 * Holds the service's ordered list of schema migrations and applies those a database has not yet
 * recorded. The first two versions carry their SQL inline, and the rest take schema text from the
 * servers, messages, social and conversations modules, numbered in one range per module.
 * apply_migrations first checks that the list rises strictly. Then, on one connection, it creates
 * the schema_migrations record table and refuses a database whose highest recorded version is
 * newer than the list's last. Finally it runs each unrecorded migration in its own transaction,
 * recording its version and the time.
 */
#include "db/migrations.hpp"

#include <array>
#include <string>

#include "conversations/conversation_schema.hpp"
#include "messages/message_schema.hpp"
#include "servers/reaction_role_schema.hpp"
#include "servers/schema.hpp"
#include "social/social_schema.hpp"

namespace murvane::service::db {

namespace {
// Versions may leave gaps (2 then 20, 47 then 60) but must rise strictly, which apply_migrations
// checks before touching the database. A migration's position here is the order it runs in, so a
// schema that points at another schema's rows must come after it, as 47 follows the message
// tables.
constexpr std::array kServiceMigrations{
    Migration{1, "service settings",
              "CREATE TABLE service_settings ("
              "  key TEXT PRIMARY KEY,"
              "  value TEXT NOT NULL"
              ");"},
    Migration{2, "accounts, sessions, handoff codes and uploads",
              "CREATE TABLE users ("
              "  id TEXT PRIMARY KEY,"
              "  username TEXT NOT NULL UNIQUE COLLATE NOCASE,"
              "  display_name TEXT NOT NULL,"
              "  email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
              "  password_hash TEXT NOT NULL,"
              "  avatar_url TEXT,"
              "  avatar_object_key TEXT,"
              "  banner_url TEXT,"
              "  about_me TEXT,"
              "  pronouns TEXT,"
              "  status TEXT NOT NULL DEFAULT 'online',"
              "  is_platform_admin INTEGER NOT NULL DEFAULT 0,"
              "  allow_dms_from_non_friends INTEGER NOT NULL DEFAULT 1,"
              "  platform_banned_at TEXT,"
              "  created_at TEXT NOT NULL"
              ");"
              "CREATE TABLE legal_acceptances ("
              "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
              "  slug TEXT NOT NULL,"
              "  version TEXT NOT NULL,"
              "  accepted_at TEXT NOT NULL,"
              "  PRIMARY KEY (user_id, slug, version)"
              ");"
              // One row per sign-in; refresh tokens rotate within it.
              "CREATE TABLE auth_sessions ("
              "  id TEXT PRIMARY KEY,"
              "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
              "  user_agent TEXT,"
              "  ip_address TEXT,"
              "  created_at TEXT NOT NULL,"
              "  last_seen_at TEXT NOT NULL,"
              "  expires_at TEXT NOT NULL,"
              "  revoked_at TEXT"
              ");"
              "CREATE INDEX auth_sessions_user ON auth_sessions(user_id);"
              // Only SHA-256 hashes of refresh tokens are kept.
              "CREATE TABLE refresh_tokens ("
              "  token_hash TEXT PRIMARY KEY,"
              "  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,"
              "  created_at TEXT NOT NULL,"
              "  rotated_at TEXT"
              ");"
              "CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);"
              "CREATE TABLE handoff_codes ("
              "  code_hash TEXT PRIMARY KEY,"
              "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
              "  created_at TEXT NOT NULL,"
              "  expires_at TEXT NOT NULL,"
              "  used_at TEXT"
              ");"
              "CREATE TABLE uploads ("
              "  object_key TEXT PRIMARY KEY,"
              "  purpose TEXT NOT NULL,"
              "  owner_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
              "  file_name TEXT NOT NULL,"
              "  content_type TEXT NOT NULL,"
              "  max_bytes INTEGER NOT NULL,"
              "  size INTEGER,"
              "  created_at TEXT NOT NULL,"
              "  expires_at TEXT NOT NULL,"
              "  stored_at TEXT"
              ");"},
    // Servers (versions 20-39): structure, then invites, bans and the log.
    Migration{20, "servers, roles, members, categories, channels, rules, read states, commands",
              servers::kStructureSchema},
    Migration{21, "server invites, bans and moderation log", servers::kMembershipSchema},
    Migration{22, "server emojis and picture files", servers::kAdministrationSchema},
    // Messages (versions 40-59): channel messages and their files, then notifications.
    Migration{40, "channel messages and attachments", messages::kMessageSchema},
    Migration{41, "notifications", messages::kNotificationSchema},
    Migration{42, "channel notification preferences", messages::kChannelPreferenceSchema},
    Migration{43, "message reactions, pins, revisions, reports and forwards",
              messages::kMessageActionSchema},
    Migration{44, "message polls", messages::kPollSchema},
    Migration{45, "channel message search index", messages::kSearchSchema},
    Migration{46, "conversation messages in the message table", messages::kMessagePlaceSchema},
    // After the messages it points at.
    Migration{47, "reaction-role bindings", servers::kReactionRoleSchema},
    // Social (versions 60-79): friendships and blocks.
    Migration{60, "friendships and blocks", social::kSocialSchema},
    Migration{61, "private notes on users", social::kNoteSchema},
    // Conversations (versions 80-99): direct and group conversations.
    Migration{80, "conversations and their members", conversations::kConversationSchema},
};
}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const Migration> service_migrations() { return kServiceMigrations; }

int apply_migrations(Database& db, std::span<const Migration> migrations) {
  // Each entry is compared with its predecessor, so an empty or one-entry list passes. Versions
  // 20, 22, 21 throw at 21, and a repeated version also throws because the test is <=.
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (migrations[i].version <= migrations[i - 1].version) {
      throw DatabaseError("migration " + std::to_string(migrations[i].version) +
                          " is out of order");
    }
  }

  int applied = 0;
  // The version table, the version check and every migration below run on the one connection
  // with_connection provides.
  db.with_connection([&](Database& conn) {
    conn.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        "  version INTEGER PRIMARY KEY,"
        "  applied_at TEXT NOT NULL"
        ")");
    // On a fresh database MAX has no rows to read, and the test below treats an absent or empty
    // result as no recorded version.
    const auto newest = conn.query_text("SELECT MAX(version) FROM schema_migrations");
    // An empty list knows version 0, so any recorded version makes it throw.
    const int newest_known = migrations.empty() ? 0 : migrations.back().version;
    // Only the highest recorded version is compared. A database holding 1, 2 and 90 throws against
    // a list ending at 80. One holding 1 and 20 proceeds, and every missing version is applied,
    // older ones such as 2 included.
    if (newest && !newest->empty() && std::stoll(*newest) > newest_known) {
      throw DatabaseError("the database has schema version " + *newest +
                          ", newer than this program knows (" + std::to_string(newest_known) + ")");
    }

    // Each migration gets its own transaction, so a failure leaves earlier migrations applied and
    // recorded; a later run resumes at the first unrecorded version.
    for (const Migration& migration : migrations) {
      conn.transaction([&](Database& tx) {
        // Checked inside the transaction so two processes opening the same
        // database cannot both apply one migration.
        auto seen = tx.prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
        seen.bind(1, static_cast<std::int64_t>(migration.version));
        if (seen.step()) return;
        try {
          // The SQL may hold several statements separated by semicolons, as migration 2 does.
          tx.exec(migration.sql);
        } catch (const DatabaseError& error) {
          // The rethrown error puts the version and the migration's name ahead of the database's
          // own message.
          throw DatabaseError("migration " + std::to_string(migration.version) + " (" +
                              std::string(migration.name) + ") failed: " + error.what());
        }
        // The version is recorded in the same transaction as the SQL, so a schema change and its
        // row in schema_migrations are written together.
        tx.prepare(
              "INSERT INTO schema_migrations (version, applied_at) "
              "VALUES (?, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))")
            .bind(1, static_cast<std::int64_t>(migration.version))
            .run();
        // Counted only for migrations actually run; versions already recorded return before
        // reaching here.
        ++applied;
      });
    }
  });
  // Zero when the database was already up to date.
  return applied;
}

}  // namespace murvane::service::db
