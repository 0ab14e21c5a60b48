/*
 * Tests apply_migrations against fresh SQLite files in a temporary directory: the whole service
 * list on a new database, a second run after reopening, a list whose second step fails, and lists
 * that are out of order or older than what the file already records. Each run returns the number
 * of migrations it applied, and schema_migrations holds one row per applied version, so the tests
 * check both. The two helpers read one integer from a query and look a table up in sqlite_master.
 */
#include "db/migrations.hpp"

#include <gtest/gtest.h>

#include <array>

#include "test_support.hpp"

namespace murvane::service::db {
namespace {

using testing::TempDir;

// Reads the first column of the first row; the EXPECT marks the test failed if the query returned
// no row.
std::int64_t count(Database& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.step());
  return stmt.column_int(0);
}

bool table_exists(Database& db, std::string_view name) {
  auto stmt = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  stmt.bind(1, name);
  return stmt.step();
}

TEST(Migrations, FreshDatabaseGetsEveryMigrationInWalMode) {
  TempDir temp;
  auto db = Database::open(temp.path() / "murvane.db");
  const auto all = service_migrations();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(apply_migrations(db, all), static_cast<int>(all.size()));

  EXPECT_EQ(db.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db.query_text("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"),
            static_cast<std::int64_t>(all.size()));
  EXPECT_TRUE(table_exists(db, "service_settings"));
  const auto applied_at = db.query_text("SELECT applied_at FROM schema_migrations LIMIT 1");
  ASSERT_TRUE(applied_at);
  EXPECT_EQ(applied_at->size(), 24u) << *applied_at;  // 2024-01-02T03:04:05.678Z
  EXPECT_EQ(applied_at->back(), 'Z');
}

TEST(Migrations, ReopeningAppliesNothingTwice) {
  TempDir temp;
  const auto file = temp.path() / "murvane.db";
  {
    auto db = Database::open(file);
    apply_migrations(db, service_migrations());
  }
  auto db = Database::open(file);
  EXPECT_EQ(apply_migrations(db, service_migrations()), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"),
            static_cast<std::int64_t>(service_migrations().size()));
  EXPECT_EQ(db.query_text("PRAGMA journal_mode"), "wal");
}

TEST(Migrations, AFailingMigrationLeavesNothingHalfDone) {
  TempDir temp;
  auto db = Database::open(temp.path() / "murvane.db");
  const std::array list{
      Migration{1, "first", "CREATE TABLE one (id INTEGER PRIMARY KEY);"},
      Migration{2, "broken", "CREATE TABLE two (id INTEGER); INSERT INTO missing VALUES (1);"},
  };
  // Migration 2 fails at its INSERT after its CREATE TABLE has already run, so the checks below
  // show whether that table was undone.
  EXPECT_THROW(apply_migrations(db, list), DatabaseError);
  EXPECT_TRUE(table_exists(db, "one"));
  EXPECT_FALSE(table_exists(db, "two")) << "the failed migration must roll back entirely";
  // A MAX(version) of 1 shows that version 1 is recorded and version 2 is not.
  EXPECT_EQ(count(db, "SELECT MAX(version) FROM schema_migrations"), 1);

  // Fixed in a later build: only the missing migration runs.
  const std::array fixed{list[0], Migration{2, "fixed", "CREATE TABLE two (id INTEGER);"}};
  // Version 1 is already recorded, so only version 2 runs and the count is 1.
  EXPECT_EQ(apply_migrations(db, fixed), 1);
  EXPECT_TRUE(table_exists(db, "two"));
}

TEST(Migrations, RefusesOutOfOrderListsAndNewerDatabases) {
  TempDir temp;
  auto db = Database::open(temp.path() / "murvane.db");
  const std::array unordered{Migration{2, "b", "SELECT 1;"}, Migration{1, "a", "SELECT 1;"}};
  EXPECT_THROW(apply_migrations(db, unordered), DatabaseError);

  const std::array newer{Migration{1, "a", "SELECT 1;"}, Migration{2, "b", "SELECT 1;"}};
  EXPECT_EQ(apply_migrations(db, newer), 2);
  const std::array older{Migration{1, "a", "SELECT 1;"}};
  // The file now records version 2, so a list that ends at version 1 is refused.
  EXPECT_THROW(apply_migrations(db, older), DatabaseError);
}

}  // namespace
}  // namespace murvane::service::db
