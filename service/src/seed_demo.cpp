/*
 * Creates the demo accounts that do not exist yet, then seeds the demo servers and messages.
 * Accounts are looked up by user name, so repeated runs create only the missing ones. Each new
 * account is written in its own transaction, together with acceptances of the legal documents
 * required at registration.
 */
#include "seed_demo.hpp"

#include "accounts/passwords.hpp"
#include "accounts/users.hpp"
#include "legal/legal_catalog.hpp"
#include "log.hpp"
#include "messages/message_services.hpp"
#include "rest/ids.hpp"
#include "servers/demo_world.hpp"

namespace murvane::service {

namespace {
struct DemoUser {
  const char* username;
  const char* display_name;
};
constexpr DemoUser kDemoUsers[] = {
    {"ada", "Ada Lovelace"},
    {"linus", "Linus"},
    {"grace", "Grace Hopper"},
};
}  // namespace

const std::vector<std::string>& demo_usernames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& user : kDemoUsers) out.emplace_back(user.username);
    return out;
  }();
  return names;
}

void seed_demo(db::Database& db, const std::string& password) {
  int created = 0;
  for (const auto& demo : kDemoUsers) {
    if (accounts::find_user_by_username(db, demo.username)) continue;
    // The hash is computed before the transaction opens, so the transaction holds only the
    // inserts.
    const std::string hash = accounts::hash_password(password, accounts::PasswordCost::interactive);
    db.transaction([&](db::Database& tx) {
      const std::string id = accounts::insert_user(
          tx, accounts::NewUser{demo.username, demo.display_name,
                                std::string(demo.username) + "@demo.murvane.test", hash});
      // Only documents required for registration get an acceptance row, each stamped with its
      // version and the current time.
      for (const auto& document : legal::legal_documents()) {
        if (!document.required_for_registration) continue;
        tx.prepare(
              "INSERT INTO legal_acceptances (user_id, slug, version, accepted_at) "
              "VALUES (?, ?, ?, ?)")
            .bind(1, id)
            .bind(2, document.slug)
            .bind(3, document.version)
            .bind(4, rest::now_iso())
            .run();
      }
    });
    ++created;
  }
  std::string names;
  for (const auto& demo : kDemoUsers)
    names += (names.empty() ? "" : ", ") + std::string(demo.username);
  // The log line lists every demo user name, whether the account is new or not, and prints the
  // password as given.
  log_line("seed-demo: " + std::to_string(created) + " demo user(s) created; demo users " + names +
           " sign in with the demo password '" + password + "' (--demo-password)");
  // Servers and messages are seeded on every run, after the users.
  servers::seed_demo_servers(db);
  messages::seed_demo_messages(db);
}

}  // namespace murvane::service
