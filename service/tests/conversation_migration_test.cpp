// Moving a database that holds channel messages to the shared message table:
// nothing held is lost, the search index still finds it, and deleting a
// channel still takes its messages along.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/migrations.hpp"
#include "test_support.hpp"

namespace murvane::service::db {
namespace {

using testing::TempDir;

// Prepares the query, expects it to yield a row, and returns that row's first column as an
// integer; besides COUNT(*) it also reads back a single seq value.
std::int64_t count(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.step());
  return stmt.column_int(0);
}

// Builds the schema only up to just before version 46, fills it in the old layout, then runs the
// full list so the move happens over real rows.
TEST(ConversationMigration, ChannelMessagesKeepTheirRowsFilesAndSearchAcrossTheMove) {
  TempDir temp;
  auto db = Database::open(temp.path() / "murvane.db");
  const auto all = service_migrations();
  const auto moved =
      std::find_if(all.begin(), all.end(), [](const Migration& m) { return m.version == 46; });
  ASSERT_NE(moved, all.end());
  // The slice holds every migration listed before version 46, so the seeded rows below match the
  // pre-move tables.
  apply_migrations(db, all.subspan(0, static_cast<std::size_t>(moved - all.begin())));

  // The two messages get explicit seq values 7 and 9, and m1 gets one attachment; no place_kind is
  // given because the old table has none.
  db.exec(
      "INSERT INTO users (id, username, display_name, email, password_hash, created_at) "
      "VALUES ('u1', 'ann', 'Ann', 'ann@test.example', 'x', 't');"
      "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'Guild', 'u1', 't');"
      "INSERT INTO channels (id, server_id, name, type, position, created_at) "
      "VALUES ('c1', 's1', 'general', 'text', 0, 't');"
      "INSERT INTO channel_messages (seq, id, channel_id, author_id, content, created_at) "
      "VALUES (7, 'm1', 'c1', 'u1', 'walrus tusks', 't'), "
      "(9, 'm2', 'c1', 'u1', 'plain words', 't');"
      "INSERT INTO message_attachments (id, message_id, position, object_key, file_name, "
      "content_type, size_bytes) VALUES ('a1', 'm1', 0, 'k1', 'f.txt', 'text/plain', 3);");

  apply_migrations(db, all);

  // Both old rows must come out marked as channel messages without being told so.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM channel_messages WHERE place_kind = 'channel'"), 2);
  // The old seq values survive the move: seq 7 still belongs to m1.
  EXPECT_EQ(db.query_text("SELECT id FROM channel_messages WHERE seq = 7"), "m1");
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM message_attachments WHERE message_id = 'm1'"), 1);
  // The search table's rowid is the message seq, so a MATCH result is joined back on m.seq.
  EXPECT_EQ(db.query_text("SELECT m.id FROM channel_message_search s JOIN channel_messages m "
                          "ON m.seq = s.rowid WHERE channel_message_search MATCH 'walrus'"),
            "m1");
  // New messages continue after the old ones, and only channel text is indexed.
  db.exec(
      "INSERT INTO channel_messages (id, channel_id, author_id, content, created_at) "
      "VALUES ('m3', 'c1', 'u1', 'walrus again', 't');"
      "INSERT INTO channel_messages (id, place_kind, channel_id, author_id, content, "
      "created_at) VALUES ('m4', 'conversation', 'v1', 'u1', 'walrus in private', 't');");
  // m3 is inserted without a seq, and it must land above 9, the highest old value.
  EXPECT_GT(count(db, "SELECT seq FROM channel_messages WHERE id = 'm3'"), 9);
  // Three rows now contain "walrus", but only m1 and m3 are channel text; the conversation message
  // m4 stays out of the index.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM channel_message_search "
                  "WHERE channel_message_search MATCH 'walrus'"),
            2);

  // Through the server, whose channels go by cascade.
  db.exec("DELETE FROM servers WHERE id = 's1'");
  // Deleting the server cascades to channel c1 and from there to its messages.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM channel_messages WHERE place_kind = 'channel'"), 0);
  // The attachment on m1 goes with its message.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM message_attachments"), 0);
  // m4 points at conversation 'v1', not at c1, so the cascade leaves it alone.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM channel_messages WHERE place_kind = 'conversation'"),
            1);
  // The index entries for m1 and m3 are gone too, and m4 was never indexed.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM channel_message_search "
                  "WHERE channel_message_search MATCH 'walrus'"),
            0);
}

}  // namespace
}  // namespace murvane::service::db
