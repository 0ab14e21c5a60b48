// Channel message search benchmark.
//
// Seeds one channel with N messages (default 1,000,000) straight into a fresh
// service database through the message store (the search index kept by its
// triggers, as for real sends), then, over HTTP against the in-process
// service:
//   - search latency p50/p95 for several kinds of query,
//   - the index's size on disk,
//   - send throughput (POST /messages) with the index on and off, measured in
//     alternating rounds so that machine noise hits both alike.
//
//   murvane_search_bench [--messages N] [--searches N] [--sends N] [--keep DIR]

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "accounts/sessions.hpp"
#include "accounts/users.hpp"
#include "messages/message_store.hpp"
#include "rest/ids.hpp"
#include "service_app.hpp"
#include "test_support.hpp"

namespace {

using namespace murvane::service;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Defaults used when a flag is not given; an empty keep puts the database under the temporary
// directory instead of a directory of the caller's choosing.
struct Options {
  long messages = 1'000'000;
  int searches = 40;
  int sends = 1200;
  std::filesystem::path keep;
};

// Reads flags as name-value pairs from argv[1] on, so an unknown name is skipped together with its
// value and a last name with no value is never read; std::stol and std::stoi throw on a
// non-numeric value, and nothing in main catches that.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--messages") options.messages = std::stol(value);
    if (name == "--searches") options.searches = std::stoi(value);
    if (name == "--sends") options.sends = std::stoi(value);
    if (name == "--keep") options.keep = value;
  }
  return options;
}

// Elapsed steady-clock time as fractional milliseconds, so sub-millisecond request times keep
// their fraction.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy so the sort leaves the caller's vector unchanged; p is a fraction and
// the index is rounded to nearest, e.g. 40 samples with p = 0.95 give 0.95 * 39 + 0.5 = 37.55, so
// element 37 of the sorted values.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Percent-encodes every byte except ASCII letters and digits for use in a query string, so a space
// becomes %20 and a double quote %22, and a multi-byte character becomes one escape per byte.
std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A vocabulary of made-up words used with a Zipf-like skew, so that some
// words are in many messages and most in few.
class Words {
 public:
  // Builds 5000 words by writing i + 18 in base 18, one syllable per digit, least significant
  // first; for i = 0, n = 18 gives digits 0 then 1, so "ka" + "lo", and since 0 % 7 == 0 the word
  // is "kalos".
  explicit Words(std::mt19937& random) : random_(random) {
    const char* syllables[] = {"ka", "lo", "mi",  "ne",  "ru",  "sa",  "ti",  "vo",  "ze",
                               "pa", "qu", "rix", "tor", "len", "dar", "bel", "fin", "gor"};
    for (int i = 0; i < 5000; ++i) {
      std::string word;
      int n = i + 18;  // two syllables at least, so every word can be searched
      do {
        word += syllables[n % 18];
        n /= 18;
      } while (n > 0);
      words_.push_back(word + (i % 7 == 0 ? "s" : ""));
    }
  }
  // u is uniform in [0, 1), so 5000^u runs from 1 to just under 5000 and rank = floor(5000^u) - 1
  // lies in 0..4998; u = 0.5 gives 70.7 and rank 69, and rank 0 alone takes every u below log 2 /
  // log 5000, about 8 % of picks.
  const std::string& pick() {
    // Rank r is chosen with probability ~ 1/r.
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    const auto rank = static_cast<std::size_t>(std::pow(double(words_.size()), u)) - 1;
    return words_[std::min(rank, words_.size() - 1)];
  }
  // Bounds-checked access by rank; the search kinds below pick fixed ranks to get common or rare
  // words.
  const std::string& at(std::size_t rank) const { return words_.at(rank); }

 private:
  // Referenced, not owned, so the generator must outlive this object; picks advance the same
  // stream as main's own draws, making seeding and sends repeatable for a given seed.
  std::mt19937& random_;
  std::vector<std::string> words_;
};

struct Account {
  std::string id;
  std::string token;
};

// Inserts the user, creates a 24-hour session and issues its token inside one transaction, writing
// into the captured account; the name also builds the display name and email address.
Account make_user(ServiceState& state, const std::string& name) {
  Account account;
  state.database.transaction([&](db::Database& tx) {
    account.id = accounts::insert_user(
        tx, accounts::NewUser{name, "User " + name, name + "@bench.example", "x"});
    const auto session = accounts::create_session(tx, account.id, {}, std::chrono::hours(24));
    account.token = state.accounts->codec.issue(account.id, session.session_id);
  });
  return account;
}

// Sends one request with the account's bearer token, adding a JSON content type only when there is
// a body, and returns the parsed body; no response or any status of 400 or above throws, and a
// body that is not JSON parses to a discarded value instead of throwing because exceptions are
// turned off in the parse.
json call(std::uint16_t port, std::string_view method, const std::string& target,
          const Account& who, const std::optional<json>& body = std::nullopt,
          unsigned* status = nullptr) {
  std::string headers = "Authorization: Bearer " + who.token + "\r\n";
  std::string text;
  if (body) {
    text = body->dump();
    headers += "Content-Type: application/json\r\n";
  }
  const auto response = testing::request(port, method, target, text, headers);
  if (!response) throw std::runtime_error("no response for " + target);
  if (status) *status = response->status;
  if (response->status >= 400) {
    throw std::runtime_error(target + " answered " + std::to_string(response->status) + ": " +
                             response->body);
  }
  return json::parse(response->body, nullptr, false);
}

// Turns the index off by dropping the triggers that keep it, and on by
// creating them again exactly as the service's schema wrote them.
void set_index(db::Database& db, bool on) {
  // Kept across calls: an off call saves each trigger's CREATE statement here and the next on call
  // replays them, so calls must alternate starting with off, and an on call before any off creates
  // nothing.
  static std::vector<std::string> triggers;
  db.with_connection([&](db::Database& conn) {
    if (on) {
      for (const auto& sql : triggers) conn.exec(sql);
      return;
    }
    // Cleared first so that a second off call does not keep statements from the one before.
    triggers.clear();
    std::vector<std::string> names;
    auto stmt = conn.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
        "AND name LIKE 'channel_message_search_%'");
    // Names and statements are all read before any DROP, so no trigger is dropped while the query
    // over sqlite_master is still stepping.
    while (stmt.step()) {
      names.push_back(stmt.column_text(0));
      triggers.push_back(stmt.column_text(1));
    }
    for (const auto& name : names) conn.exec("DROP TRIGGER " + name);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  testing::TempDir temp;
  const auto data_dir = options.keep.empty() ? temp.path() / "data" : options.keep;
  auto state = open_service_state(data_dir, temp.path() / "web");
  // Both limits are raised so the many searches and sends below stay within them, since call
  // throws on any refused request.
  state->messages->settings.send_limit = {1'000'000, 1'000'000};
  state->messages->settings.search_limit = {1'000'000, 1'000'000};
  testing::RunningServer server(build_router(*state));
  state->accounts->files.set_public_url("http://127.0.0.1:" + std::to_string(server.port()));
  const auto port = server.port();

  const auto owner = make_user(*state, "owner");
  const auto member = make_user(*state, "member");
  // The owner creates the server over HTTP; the loop below takes the last channel of type text
  // from its channel list as the benchmark channel.
  const auto created = call(port, "POST", "/api/servers", owner, json{{"name", "Bench"}});
  const std::string server_id = created["id"];
  std::string channel_id;
  for (const auto& channel : call(port, "GET", "/api/servers/" + server_id + "/channels", owner)) {
    if (channel["type"] == "text") channel_id = channel["id"];
  }
  // The member joins through an invite so it can read and send in the channel; every search and
  // send below runs as the member.
  const auto invite =
      call(port, "POST", "/api/servers/" + server_id + "/invites", owner, json::object());
  call(port, "POST", "/api/invites/" + invite["code"].get<std::string>() + "/join", member);

  // Seeding: the store's own insert, in large transactions.
  std::mt19937 random(7);
  // The fixed seed 7 gives the same vocabulary picks and message lengths on every run with the
  // same message count.
  Words words(random);
  const auto start_time = std::chrono::system_clock::now() - std::chrono::hours(24 * 700);
  const auto seed_start = Clock::now();
  // Each transaction inserts up to 20,000 messages, so the default million takes 50 transactions.
  constexpr long kBatch = 20'000;
  for (long done = 0; done < options.messages;) {
    // The last batch is shortened: 45,000 messages go in as 20,000, 20,000 and 5,000.
    const long batch = std::min(kBatch, options.messages - done);
    state->database.transaction([&](db::Database& db) {
      for (long i = 0; i < batch; ++i) {
        const long n = done + i;
        messages::NewMessage message;
        message.channel_id = channel_id;
        // Every third message is by the owner, which the from: query relies on.
        message.author_id = n % 3 == 0 ? owner.id : member.id;
        std::string content;
        // Between 4 and 15 words per message.
        const int length = 4 + static_cast<int>(random() % 12);
        for (int w = 0; w < length; ++w) content += (w ? " " : "") + words.pick();
        // Roughly one message in 97 gets a link and one in 211 a mention of the member, so
        // has:link and mentions: match a small share.
        if (n % 97 == 0) content += " https://example.org/" + words.pick();
        if (n % 211 == 0) content += " <@" + member.id + ">";
        message.content = content;
        // Spread evenly over the 700 days before now.
        message.created_at = rest::iso_time(
            start_time + std::chrono::seconds(static_cast<long long>(n) * 700LL * 86400LL /
                                              std::max(1L, options.messages)));
        // created_at above puts message n at n * 700 days / messages after the start, e.g. with a
        // million messages number 500,000 lands 350 days in; the product stays in 64 bits and the
        // max with 1 avoids dividing by zero.
        messages::insert_message(db, message);
      }
    });
    done += batch;
    // Progress goes to stderr, keeping stdout for results; because batches are 20,000, done
    // reaches every multiple of 200,000 exactly.
    if (done % 200'000 == 0 || done == options.messages) {
      std::cerr << "seeded " << done << " messages ("
                << static_cast<long>(ms_since(seed_start) / 1000) << " s)\n";
    }
  }
  const double seed_s = ms_since(seed_start) / 1000;
  std::printf("seeded %ld messages in %.1f s (%.0f messages/s, index kept by triggers)\n",
              options.messages, seed_s, double(options.messages) / seed_s);
  // Truncating the write-ahead log moves its pages into the main file, so the file size read below
  // includes the seeded data.
  state->database.exec("PRAGMA wal_checkpoint(TRUNCATE)");

  // Index size.
  const auto index_bytes = state->database.query_text(
      "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'channel_message_search%'");
  // dbstat sums page sizes by object name; the LIKE above counts every object whose name starts
  // with the search index's prefix, and a missing sum prints as -1.
  const auto table_bytes =
      state->database.query_text("SELECT SUM(pgsize) FROM dbstat WHERE name = 'channel_messages'");
  const auto file_bytes = std::filesystem::file_size(data_dir / "murvane.db");
  std::printf("database file %.1f MiB; search index %.1f MiB; message table %.1f MiB\n",
              double(file_bytes) / 1048576.0,
              index_bytes ? std::stod(*index_bytes) / 1048576.0 : -1.0,
              table_bytes ? std::stod(*table_bytes) / 1048576.0 : -1.0);

  // Search latency over HTTP.
  const std::string base = "/api/channels/" + channel_id + "/messages/search?q=";
  // A cursor taken after the first 50 results for the most common word, so the second page kind
  // asks for results beyond them; a null cursor leaves it empty.
  std::string deep_cursor;
  {
    const auto page = call(port, "GET", base + encoded(words.at(0)) + "&limit=50", member);
    deep_cursor = page["beforeMessageId"].is_null() ? "" : page["beforeMessageId"];
  }
  // Each kind maps a request index 0..searches-1 to a target, so most kinds query a different word
  // on each request.
  struct Kind {
    std::string name;
    std::function<std::string(int)> target;
  };
  // Ranks set how common a term is: low ranks are picked most, 100 + i moderately, 4000 + i
  // rarely; the default 40 searches read ranks 4000 to 4039, and more than 1000 searches would
  // make at() throw for the rare kind.
  const std::vector<Kind> kinds{
      {"common word", [&](int i) { return base + encoded(words.at(i % 5)); }},
      {"mid word", [&](int i) { return base + encoded(words.at(100 + i)); }},
      {"rare word", [&](int i) { return base + encoded(words.at(4000 + i)); }},
      {"two words",
       [&](int i) { return base + encoded(words.at(i % 10) + " " + words.at(50 + i)); }},
      {"phrase",
       [&](int i) {
         // The quotes are percent-encoded with the rest, so the service receives one quoted
         // two-word phrase; when i % 3 equals i % 4, as for i = 0, the same word appears twice.
         return base + encoded("\"" + words.at(i % 3) + " " + words.at(i % 4) + "\"");
       }},
      {"from: + word", [&](int i) { return base + encoded("from:owner " + words.at(20 + i)); }},
      {"mentions:", [&](int) { return base + encoded("mentions:member"); }},
      {"has:link", [&](int) { return base + encoded("has:link"); }},
      {"has:link + word", [&](int i) { return base + encoded("has:link " + words.at(i % 20)); }},
      {"before: date + word",
       [&](int i) { return base + encoded("before:2025-06-01 " + words.at(i % 30)); }},
      {"no match", [&](int i) { return base + encoded("zzz" + std::to_string(i)); }},
      {"second page",
       [&](int) { return base + encoded(words.at(0)) + "&beforeMessageId=" + deep_cursor; }},
  };
  std::printf("\nsearch latency over HTTP (%d requests each, 25 results a page)\n",
              options.searches);
  std::printf("%-22s %9s %9s %9s\n", "query", "p50 ms", "p95 ms", "results");
  // Only the HTTP round trip is timed, not building the target; results averages messages per
  // returned page.
  for (const auto& kind : kinds) {
    std::vector<double> times;
    std::size_t results = 0;
    for (int i = 0; i < options.searches; ++i) {
      const auto target = kind.target(i);
      const auto started = Clock::now();
      const auto page = call(port, "GET", target, member);
      times.push_back(ms_since(started));
      results += page["messages"].size();
    }
    std::printf("%-22s %9.2f %9.2f %9.1f\n", kind.name.c_str(), percentile(times, 0.5),
                percentile(times, 0.95), double(results) / options.searches);
  }

  // Send throughput, index on and off in alternating rounds.
  const std::string send_path = "/api/channels/" + channel_id + "/messages";
  double on_ms = 0;
  double off_ms = 0;
  int on_count = 0;
  int off_count = 0;
  constexpr int kRounds = 6;
  // Sends split into 6 rounds, each with per_round sends indexed and per_round unindexed; the
  // default 1200 gives 100 per half and 600 per side, and at least one per half even below 12.
  const int per_round = std::max(1, options.sends / (2 * kRounds));
  for (int round = 0; round < kRounds; ++round) {
    // Even rounds run the index first and odd rounds run it second, so neither setting always
    // follows the other.
    for (const bool on : {round % 2 == 0, round % 2 != 0}) {
      // Triggers are dropped only for the off half and recreated right after it, so messages sent
      // meanwhile are not indexed by them.
      if (!on) set_index(state->database, false);
      const auto started = Clock::now();
      for (int i = 0; i < per_round; ++i) {
        std::string content;
        // Ten picked words per send, drawn from the generator used for seeding.
        for (int w = 0; w < 10; ++w) content += (w ? " " : "") + words.pick();
        call(port, "POST", send_path, member, json{{"content", content}});
      }
      (on ? on_ms : off_ms) += ms_since(started);
      (on ? on_count : off_count) += per_round;
      if (!on) set_index(state->database, true);
    }
  }
  // Sends per second over the total timed milliseconds; the slowdown is relative to the off rate,
  // e.g. 900/s on and 1000/s off prints 10.0 %.
  const double on_rate = on_count / (on_ms / 1000);
  const double off_rate = off_count / (off_ms / 1000);
  std::printf(
      "\nsends over HTTP: index on %.0f/s, index off %.0f/s (%d sends each); "
      "the index slows sends by %.1f %%\n",
      on_rate, off_rate, on_count, 100.0 * (off_rate - on_rate) / off_rate);
  return 0;
}
