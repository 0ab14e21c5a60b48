#include "db/migrations.hpp"

#include <array>
#include <string>

namespace murvane::service::db {

namespace {
constexpr std::array kServiceMigrations{
    Migration{1, "service settings",
              "CREATE TABLE service_settings ("
              "  key TEXT PRIMARY KEY,"
              "  value TEXT NOT NULL"
              ");"},
};
}  // namespace

std::span<const Migration> service_migrations() { return kServiceMigrations; }

int apply_migrations(Database& db, std::span<const Migration> migrations) {
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (migrations[i].version <= migrations[i - 1].version) {
      throw DatabaseError("migration " + std::to_string(migrations[i].version) +
                          " is out of order");
    }
  }

  int applied = 0;
  db.with_connection([&](Database& conn) {
    conn.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        "  version INTEGER PRIMARY KEY,"
        "  applied_at TEXT NOT NULL"
        ")");
    const auto newest = conn.query_text("SELECT MAX(version) FROM schema_migrations");
    const int newest_known = migrations.empty() ? 0 : migrations.back().version;
    if (newest && !newest->empty() && std::stoll(*newest) > newest_known) {
      throw DatabaseError("the database has schema version " + *newest +
                          ", newer than this program knows (" + std::to_string(newest_known) + ")");
    }

    for (const Migration& migration : migrations) {
      conn.transaction([&](Database& tx) {
        // Checked inside the transaction so two processes opening the same
        // database cannot both apply one migration.
        auto seen = tx.prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
        seen.bind(1, static_cast<std::int64_t>(migration.version));
        if (seen.step()) return;
        try {
          tx.exec(migration.sql);
        } catch (const DatabaseError& error) {
          throw DatabaseError("migration " + std::to_string(migration.version) + " (" +
                              std::string(migration.name) + ") failed: " + error.what());
        }
        tx.prepare(
              "INSERT INTO schema_migrations (version, applied_at) "
              "VALUES (?, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))")
            .bind(1, static_cast<std::int64_t>(migration.version))
            .run();
        ++applied;
      });
    }
  });
  return applied;
}

}  // namespace murvane::service::db
