/*
 * Checks the settings functions against a migrated database file. A named secret is generated
 * once, kept when the same file is reopened, and differs per key and per database, while plain
 * settings read back their last write and are absent when never set. The base64url cases pin the
 * encoder's output on fixed bytes.
 */
#include "db/service_settings.hpp"

#include <gtest/gtest.h>

#include <set>

#include "db/migrations.hpp"
#include "test_support.hpp"

namespace murvane::service::db {
namespace {

using testing::TempDir;

// Opens or creates the file and applies the service migrations, so the settings calls below work
// on a migrated schema.
Database open_migrated(const std::filesystem::path& file) {
  auto db = Database::open(file);
  apply_migrations(db, service_migrations());
  return db;
}

TEST(ServiceSettings, SecretIsGeneratedOnceAndSurvivesReopening) {
  TempDir temp;
  const auto file = temp.path() / "murvane.db";
  std::string first;
  {
    auto db = open_migrated(file);
    first = get_or_create_secret(db, "token_signing_key");
    EXPECT_EQ(get_or_create_secret(db, "token_signing_key"), first);
  }
  auto db = open_migrated(file);
  EXPECT_EQ(get_or_create_secret(db, "token_signing_key"), first);
  EXPECT_EQ(get_setting(db, "token_signing_key"), first);

  // 32 bytes in unpadded base64url are 43 characters of the url-safe alphabet.
  EXPECT_EQ(first.size(), 43u);
  EXPECT_EQ(
      first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
}

TEST(ServiceSettings, SecretsDifferPerKeyAndPerDataDirectory) {
  TempDir a;
  TempDir b;
  auto db_a = open_migrated(a.path() / "murvane.db");
  auto db_b = open_migrated(b.path() / "murvane.db");
  std::set<std::string> seen{get_or_create_secret(db_a, "one"), get_or_create_secret(db_a, "two"),
                             get_or_create_secret(db_b, "one")};
  // Two keys in one database and the same key in another database give three distinct secrets.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(ServiceSettings, PlainSettingsReadAndOverwrite) {
  TempDir temp;
  auto db = open_migrated(temp.path() / "murvane.db");
  EXPECT_EQ(get_setting(db, "missing"), std::nullopt);
  set_setting(db, "name", "first");
  set_setting(db, "name", "second");
  EXPECT_EQ(get_setting(db, "name"), "second");
}

TEST(ServiceSettings, Base64Url) {
  // Worked example: 0xfb 0xff 0x3e are the bits 111110 111111 111100 111110, that is 62, 63, 60
  // and 62, which map to "-_8-". One byte, 0xfb, gives 111110 and 11 padded to 110000, that is 62
  // and 48, which map to "-w" with no padding characters.
  const unsigned char bytes[] = {0xfb, 0xff, 0x3e};
  EXPECT_EQ(base64url_encode(bytes, 3), "-_8-");
  EXPECT_EQ(base64url_encode(bytes, 1), "-w");
  EXPECT_EQ(base64url_encode(bytes, 0), "");
}

}  // namespace
}  // namespace murvane::service::db
