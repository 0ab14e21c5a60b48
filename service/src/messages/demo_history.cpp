// A little history for the demo servers, so the client has something to show.

#include <chrono>
#include <map>

#include "accounts/users.hpp"
#include "log.hpp"
#include "messages/message_services.hpp"
#include "messages/message_store.hpp"
#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "servers/access.hpp"
#include "servers/store.hpp"

namespace murvane::service::messages {

namespace {

// reply_to indexes earlier lines of the same script; -1 means the line answers nothing.
struct Line {
  const char* author;   // demo user name
  const char* content;  // "{linus}" and the like become mention tokens
  int reply_to = -1;    // index of the answered line of the same channel
};

// Server and channel are found by name at seeding time, not by id.
struct ChannelScript {
  const char* server;
  const char* channel;
  std::vector<Line> lines;
};

const std::vector<ChannelScript>& scripts() {
  // Built on first call and kept for the life of the process. Reply indexes count from zero within
  // one channel; in general, 3 points to the fourth line, the request for notes.
  static const std::vector<ChannelScript> all{
      {"Murvane Commons",
       "announcements",
       {{"ada", "Welcome to Murvane Commons! This channel carries news from the team."},
        {"grace", "Moderators can post here; everyone else can read along."},
        {"ada", "The next community call is on Friday at 18:00 UTC."}}},
      {"Murvane Commons",
       "rules",
       {{"ada", "1. Be kind. 2. Stay on topic. 3. No spam."},
        {"ada", "Moderators have the final word. Ask in #general if anything is unclear."}}},
      {"Murvane Commons",
       "general",
       {{"ada", "Hello everyone, say hi and tell us what you are building."},
        {"linus", "Hi all. Mostly kernels and the occasional compiler."},
        {"grace", "Hello! I'm here for the debugging stories."},
        {"ada", "{linus} could you share the notes from yesterday's call?"},
        {"linus", "Sure, posting them in a minute.", 3},
        {"linus", "Notes: ship the parser, fix the flaky test, pizza on Friday."},
        {"grace", "The flaky test is a race in the setup. Found it this morning.", 5},
        {"ada", "Nice catch, {grace}!"},
        {"grace", "It's always the clock. Never trust the clock."},
        {"linus", "Or the network."},
        {"ada", "The docs for newcomers are at https://example.org/murvane/docs"},
        {"grace", "Thanks, I'll add a page about the test harness."},
        {"linus", "Works for me. See you on Friday."},
        {"ada", "See you there!"}}},
      {"Murvane Commons",
       "off-topic",
       {{"linus", "Anyone else drinking far too much coffee this week?"},
        {"grace", "Tea, always tea.", 0},
        {"ada", "Coffee in the morning, tea after lunch. Balance."},
        {"linus", "That sounds suspiciously reasonable."},
        {"grace", "Photos of desk plants welcome here."}}},
      {"Murvane Commons",
       "staff",
       {{"grace", "Two spam accounts banned overnight, details in the log."},
        {"ada", "Thank you. Let's keep an eye on new invites this week."},
        {"grace", "Will do."}}},
      {"Compiler Club",
       "general",
       {{"linus", "Welcome to the Compiler Club. Parsers, passes and pizza."},
        {"ada", "Happy to be here. I brought a register allocator."},
        {"linus", "Excellent. Graph colouring or linear scan?", 1},
        {"ada", "Linear scan, with a few tricks."},
        {"linus", "{ada} mind writing up the tricks for the wiki?"},
        {"ada", "On it.", 4},
        {"linus", "Meanwhile the lexer passes every test again."}}},
      {"Compiler Club",
       "help",
       {{"ada", "How do I run only the parser tests?"},
        {"linus", "Filter by name: the suite accepts a pattern.", 0},
        {"ada", "Perfect, thanks."}}},
  };
  return all;
}

std::optional<servers::ChannelRow> demo_channel(db::Database& db, std::string_view server_name,
                                                std::string_view channel_name) {
  // When several text channels of a server share the name, the earliest created is used;
  // find_channel then loads the full row.
  auto stmt = db.prepare(
      "SELECT c.id, c.server_id FROM channels c JOIN servers s ON s.id = c.server_id "
      "WHERE s.name = ? AND c.name = ? AND c.type = 'text' ORDER BY c.created_at LIMIT 1");
  stmt.bind(1, server_name).bind(2, channel_name);
  if (!stmt.step()) return std::nullopt;
  // Column 1 is the server id and column 0 the channel id, in the order find_channel takes them.
  return servers::find_channel(db, stmt.column_text(1), stmt.column_text(0));
}

bool has_messages(db::Database& db, std::string_view channel_id) {
  auto stmt = db.prepare("SELECT 1 FROM channel_messages WHERE channel_id = ? LIMIT 1");
  stmt.bind(1, channel_id);
  // True when the channel holds at least one message row; LIMIT 1 stops at the first.
  return stmt.step();
}

// Each "{name}" of a known user becomes "<@id>", and names without an entry stay as written.
// Search resumes where the token was placed; the token starts with '<', so it cannot match the
// placeholder again.
std::string with_mentions(std::string text, const std::map<std::string, std::string>& ids) {
  for (const auto& [name, id] : ids) {
    const std::string placeholder = "{" + name + "}";
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), "<@" + id + ">");
    }
  }
  return text;
}

}  // namespace

// If any of the three demo users is missing, seeding returns before touching the database and logs
// nothing.
void seed_demo_messages(db::Database& db) {
  std::map<std::string, std::string> ids;
  for (const char* name : {"ada", "linus", "grace"}) {
    const auto user = accounts::find_user_by_username(db, name);
    if (!user) return;
    ids[name] = user->id;
  }
  int added = 0;
  // Spread over the last two days, a few minutes apart, oldest first.
  auto when = std::chrono::system_clock::now() - std::chrono::hours(48);
  db.transaction([&](db::Database& tx) {
    for (const auto& script : scripts()) {
      const auto channel = demo_channel(tx, script.server, script.channel);
      // Channels that are not found or already hold a message are skipped, so running the seed
      // again leaves seeded channels unchanged.
      if (!channel || has_messages(tx, channel->id)) continue;
      std::vector<std::string> posted;
      for (const auto& line : script.lines) {
        when += std::chrono::minutes(7);
        NewMessage message;
        message.channel_id = channel->id;
        message.author_id = ids.at(line.author);
        message.content = with_mentions(line.content, ids);
        std::optional<MessageRow> reply_target;
        // A reply index at or beyond the lines posted so far is ignored, and the message is stored
        // without a reply.
        if (line.reply_to >= 0 && static_cast<std::size_t>(line.reply_to) < posted.size()) {
          message.reply_to_id = posted[static_cast<std::size_t>(line.reply_to)];
          // The answered message is looked up so the notifications can be told which message was
          // replied to.
          reply_target = find_message(tx, channel->id, *message.reply_to_id);
        }
        message.created_at = rest::iso_time(when);
        // insert_message returns the new id; posted keeps ids in line order so later reply indexes
        // resolve against it.
        posted.push_back(insert_message(tx, message));
        // Notifications are raised as for a real message, but only when find_viewer returns the
        // author in that server.
        if (const auto author = servers::find_viewer(tx, channel->server_id, message.author_id)) {
          notify_for_message(tx, *author, *channel, posted.back(), message.content, reply_target);
        }
        ++added;
      }
    }
  });
  // The count covers every channel seeded in this run; it is zero when each channel was missing or
  // already had messages.
  log_line("seed-demo: " + std::to_string(added) + " demo message(s) added");
}

}  // namespace murvane::service::messages
