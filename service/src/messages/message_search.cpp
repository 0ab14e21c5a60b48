// Channel message search: the query language, the FTS5 expression built from
// it, and GET /api/channels/{id}/messages/search.

#include "messages/message_search.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>

#include "http/url.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
using servers::Flag;

// The minimum and maximum are counted in UTF-8 characters, not bytes. The minimum applies only
// when no authorId is given. kMaxTerms covers plain words plus from: and mentions: filters; has:,
// before: and after: do not count toward it.
constexpr std::size_t kMinQueryChars = 3;
constexpr std::size_t kMaxQueryChars = 500;
constexpr std::size_t kMaxTerms = 16;
// Without a limit, a page holds 25 results. The search fetches one row more than the limit to
// learn whether another page follows.
constexpr std::int64_t kDefaultLimit = 25;
constexpr std::int64_t kMaxLimit = 50;
constexpr std::size_t kExcerptChars = 180;

// Each byte is cast to unsigned char before std::tolower so that UTF-8 bytes above 0x7F never pass
// a negative value. The output has the same byte length as the input, so offsets found in it are
// valid in the original text.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Only these four characters separate words; any other whitespace stays inside a word.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "YYYY-MM-DD" as a calendar day.
std::optional<std::chrono::sys_days> parse_day(std::string_view text) {
  // The shape and digit checks mean std::stoi only ever sees digits, so it cannot throw. A value
  // with day 30 in month 02 passes them and is then rejected by ok().
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  const int y = std::stoi(std::string(text.substr(0, 4)));
  const unsigned m = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
  const unsigned d = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day);
}

// The bounds are compared with created_at as text. The zero padding keeps text order equal to time
// order.
std::string day_start(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00.000Z", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// Splits the query into words; a double quote starts a phrase that runs to
// the next double quote (or the end).
std::vector<std::pair<std::string, bool>> words_of(std::string_view text) {
  // For the input `a "b c`, this yields ("a", false) and ("b c", true). A pair of empty quotes
  // yields an empty word, which parse_search_query drops.
  std::vector<std::pair<std::string, bool>> words;  // text, quoted
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      const auto end = text.find('"', i + 1);
      const auto stop = end == std::string_view::npos ? text.size() : end;
      words.emplace_back(std::string(text.substr(i + 1, stop - i - 1)), true);
      // When there is no closing quote, scanning stops at the end; otherwise it resumes just past
      // the closing quote.
      i = stop == text.size() ? stop : stop + 1;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !is_space(text[j])) ++j;
    words.emplace_back(std::string(text.substr(i, j - i)), false);
    i = j;
  }
  return words;
}

}  // namespace

SearchQuery parse_search_query(std::string_view text) {
  SearchQuery query;
  for (auto& [word, quoted] : words_of(text)) {
    if (word.empty()) continue;
    const auto colon = word.find(':');
    // Only an unquoted word with a non-empty key and a non-empty value is treated as a filter.
    // Words such as "from:", ":x", a quoted "from:x" or an unknown key like "foo:bar" become plain
    // terms. Keys are case-insensitive; the values of from: and mentions: keep their case.
    if (!quoted && colon != std::string::npos && colon > 0 && colon + 1 < word.size()) {
      const auto key = lower(std::string_view(word).substr(0, colon));
      const std::string value = word.substr(colon + 1);
      if (key == "from") {
        query.from.push_back(value);
        continue;
      }
      if (key == "mentions") {
        query.mentions.push_back(value);
        continue;
      }
      if (key == "has") {
        const auto kind = lower(value);
        if (kind == "image") {
          query.has_image = true;
        } else if (kind == "file") {
          query.has_file = true;
        } else if (kind == "link") {
          query.has_link = true;
        } else {
          // An unknown has: kind, like a malformed date below, empties the whole result instead of
          // being ignored.
          query.matches_nothing = true;
        }
        continue;
      }
      // before:D becomes "earlier than midnight of D", and after:D becomes "at or after midnight
      // of D+1", so day D itself is excluded both ways. When a bound is repeated, the tightest one
      // wins.
      if (key == "before" || key == "after") {
        const auto day = parse_day(value);
        if (!day) {
          query.matches_nothing = true;
        } else if (key == "before") {
          const auto bound = day_start(*day);
          if (!query.before || bound < *query.before) query.before = bound;
        } else {
          const auto bound = day_start(*day + std::chrono::days(1));
          if (!query.after || bound > *query.after) query.after = bound;
        }
        continue;
      }
    }
    query.terms.push_back(std::move(word));
  }
  return query;
}

// Each term becomes an FTS5 string with its inner quotes doubled. For example, say"hi becomes
// "say""hi". This way, words like OR, NEAR or * in user text are matched literally. FTS5 ANDs
// strings separated by spaces. With no terms, the expression is empty, and search then adds no
// MATCH.
std::string fts_expression(const std::vector<std::string>& terms) {
  std::string expression;
  for (const auto& term : terms) {
    if (!expression.empty()) expression += ' ';
    expression += '"';
    for (const char c : term) {
      if (c == '"') expression += '"';
      expression += c;
    }
    expression += '"';
  }
  return expression;
}

// The earliest case-insensitive hit of any term picks the window. With no hit, or content that
// fits, the plain excerpt is taken from the start.
std::string search_excerpt(std::string_view content, const std::vector<std::string>& terms,
                           std::size_t max_chars) {
  const auto haystack = lower(content);
  std::size_t hit = std::string::npos;
  for (const auto& term : terms) {
    const auto at = haystack.find(lower(term));
    if (at != std::string::npos && at < hit) hit = at;
  }
  if (hit == std::string::npos || rest::utf8_length(content) <= max_chars) {
    return excerpt(content, max_chars);
  }
  // Start a third of the window before the hit, on a character boundary.
  const auto is_continuation = [&](std::size_t i) {
    return i < content.size() && (static_cast<unsigned char>(content[i]) & 0xC0) == 0x80;
  };
  std::size_t start = hit;
  // The loop steps back up to max_chars / 3 characters (60 for the 180-character window), counting
  // only bytes that start a character.
  for (std::size_t back = 0; start > 0 && back < max_chars / 3;) {
    --start;
    if (!is_continuation(start)) ++back;
  }
  while (start > 0 && is_continuation(start)) --start;
  auto tail = excerpt(content.substr(start), max_chars);
  // "..." marks that text was cut from the front.
  return start > 0 ? "..." + tail : tail;
}

namespace {

// A user named in the query: `<@id>`, an id, or a user name (any case,
// optional leading @).
std::optional<std::string> resolve_user(db::Database& db, std::string_view name) {
  // The <@…> wrapper is stripped only when it holds something. A UUID is returned lowercased
  // without checking that the user exists. A name is looked up lowercased; an unknown name yields
  // nullopt, which search turns into an empty page.
  std::string text(name);
  if (text.size() > 3 && text.starts_with("<@") && text.ends_with(">")) {
    text = text.substr(2, text.size() - 3);
  }
  if (servers::is_uuid(text)) return lower(text);
  if (text.starts_with("@")) text.erase(0, 1);
  auto stmt = db.prepare("SELECT id FROM users WHERE username = ?");
  stmt.bind(1, lower(text));
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

// Messages are stored in time order, so a time bound is also a bound on
// `seq`: the first position whose message was sent at or after `time`
// (binary search by primary key). The time filter stays in the query for
// exactness; this only lets the search skip what cannot match.
std::int64_t first_seq_from(db::Database& db, const std::string& time) {
  // Two subqueries: SQLite answers a lone MIN or MAX from the key's ends, but
  // a query holding both would read the whole table.
  auto range = db.prepare(
      "SELECT COALESCE((SELECT MIN(seq) FROM channel_messages), 0), "
      "COALESCE((SELECT MAX(seq) FROM channel_messages), 0)");
  // hi is one past the largest seq, so when no message is at or after `time` the result is MAX+1;
  // an empty table gives 0. seq values may have gaps, so the probe takes the first existing seq at
  // or after mid. For seqs 1, 2 and 5, with `time` between the times of 2 and 5: mid 3 probes 5,
  // so hi becomes 3; mid 2 probes 2, so lo becomes 3; the result is 3.
  range.step();
  std::int64_t lo = range.column_int(0);
  std::int64_t hi = range.column_int(1) + 1;
  auto probe = db.prepare(
      "SELECT seq, created_at FROM channel_messages WHERE seq >= ? ORDER BY seq LIMIT 1");
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    probe.reset();
    probe.bind(1, mid);
    if (!probe.step() || probe.column_text(1) >= time) {
      hi = mid;
    } else {
      lo = probe.column_int(0) + 1;
    }
  }
  return lo;
}

// A missing or empty limit gives the default. Trailing junk ("10x"), overflow or non-numbers
// become 0 and fail the range check, so they are rejected rather than defaulted.
std::int64_t limit_of(std::string_view query) {
  const auto text = http::query_param(query, "limit");
  if (!text || text->empty()) return kDefaultLimit;
  std::int64_t value = 0;
  try {
    std::size_t used = 0;
    value = std::stoll(*text, &used);
    if (used != text->size()) value = 0;
  } catch (const std::exception&) {
    value = 0;
  }
  if (value < 1 || value > kMaxLimit) {
    rest::fail_validation("limit", "range", "limit must lie between 1 and 50.",
                          {{"min", 1}, {"max", kMaxLimit}});
  }
  return value;
}

http::Response search(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  // q is trimmed before its length is measured.
  const std::string q(rest::trim(http::query_param(ctx.query, "q").value_or("")));
  // Empty when not given.
  const std::string author = http::query_param(ctx.query, "authorId").value_or("");
  if (!author.empty()) servers::require_uuid(author, "authorId");
  const auto before_id = http::query_param(ctx.query, "beforeMessageId");
  if (before_id && !before_id->empty()) servers::require_uuid(*before_id, "beforeMessageId");
  const auto limit = limit_of(ctx.query);
  const auto length = rest::utf8_length(q);
  if (length > kMaxQueryChars) {
    rest::fail_validation("q", "too_long", "A search holds at most 500 characters.",
                          {{"maxChars", kMaxQueryChars}});
  }
  // With authorId, a short or empty q is accepted, and then the author's messages are listed.
  if (length < kMinQueryChars && author.empty()) {
    fail(bhttp::status::bad_request, "messages.search_query_too_short",
         "Type at least 3 characters to search.", {{"minChars", kMinQueryChars}});
  }
  auto query = parse_search_query(q);
  if (query.terms.size() + query.from.size() + query.mentions.size() > kMaxTerms) {
    rest::fail_validation("q", "too_many_terms", "A search holds at most 16 words.",
                          {{"maxTerms", kMaxTerms}});
  }
  // The rate limit is taken only after validation, so rejected requests do not use it up. A
  // returned value is the wait in seconds.
  if (const auto wait = s.limiter.take("search:" + user_id, s.settings.search_limit)) {
    fail(bhttp::status::too_many_requests, "common.rate_limited",
         "You are going too fast. Try again in " + std::to_string(*wait) + " seconds.",
         {{"retryAfterSeconds", *wait}});
  }

  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    // Access and cursor errors are raised before matches_nothing is checked, so they still surface
    // for queries that cannot match.
    const auto access = require_channel(db, channel_id, user_id);
    require_channel_right(access, Flag::ReadMessageHistory);
    const json empty{{"messages", json::array()}, {"beforeMessageId", nullptr}};
    // INT64_MAX means no upper bound. after_seq 0 means no lower bound, because AUTOINCREMENT keys
    // start at 1.
    std::int64_t before_seq = INT64_MAX;
    if (before_id && !before_id->empty()) {
      const auto cursor = find_message(db, channel_id, *before_id);
      if (!cursor) {
        fail(bhttp::status::not_found, "messages.message_not_found", "The message was not found.");
      }
      before_seq = cursor->seq;
    }
    if (query.matches_nothing) return empty;
    std::int64_t after_seq = 0;
    // The seq bounds only narrow the scan; the created_at tests added below keep the result exact.
    if (query.before) before_seq = std::min(before_seq, first_seq_from(db, *query.before));
    if (query.after) after_seq = first_seq_from(db, *query.after);

    std::vector<std::string> authors;
    if (!author.empty()) authors.push_back(lower(author));
    for (const auto& name : query.from) {
      const auto id = resolve_user(db, name);
      if (!id) return empty;
      authors.push_back(*id);
    }
    // Every author named must be the one: two different ones match nothing.
    if (std::adjacent_find(authors.begin(), authors.end(), std::not_equal_to<>()) !=
        authors.end()) {
      return empty;
    }
    // Each mention is both an FTS phrase, so the index narrows the rows, and an exact instr test.
    // Under the unicode61 tokenizer, the phrase alone loses the angle brackets and the @.
    std::vector<std::string> mention_tokens;
    auto fts_terms = query.terms;
    for (const auto& name : query.mentions) {
      const auto id = resolve_user(db, name);
      if (!id) return empty;
      mention_tokens.push_back("<@" + *id + ">");
      fts_terms.push_back("<@" + *id + ">");
    }
    const auto expression = fts_expression(fts_terms);

    std::string sql;
    // The parameter numbers are fixed: ?1 is the channel, ?2 and ?20 the seq bounds, ?3 the
    // author, ?4 and ?5 the time bounds, ?6 the limit, ?7 the MATCH, and ?21 onward the mentions.
    // Without terms, the scan walks the channel's seq index. With terms, CROSS JOIN makes SQLite
    // start from the full-text index.
    if (expression.empty()) {
      sql =
          "SELECT m.id, m.content, m.seq FROM channel_messages m "
          "WHERE m.channel_id = ?1 AND m.seq < ?2 AND m.seq >= ?20 AND m.deleted_at IS NULL ";
    } else {
      // The index leads, newest first; the channel narrows its matches.
      sql =
          "SELECT m.id, m.content, m.seq FROM channel_message_search s "
          "CROSS JOIN channel_messages m ON m.seq = s.rowid "
          "WHERE channel_message_search MATCH ?7 AND s.rowid < ?2 AND s.rowid >= ?20 "
          "AND m.channel_id = ?1 "
          "AND m.deleted_at IS NULL ";
    }
    if (!authors.empty()) sql += "AND m.author_id = ?3 ";
    if (query.before) sql += "AND m.created_at < ?4 ";
    if (query.after) sql += "AND m.created_at >= ?5 ";
    for (std::size_t i = 0; i < mention_tokens.size(); ++i) {
      sql += "AND instr(m.content, ?" + std::to_string(21 + i) + ") > 0 ";
    }
    if (query.has_link) {
      sql += "AND (instr(m.content, 'http://') > 0 OR instr(m.content, 'https://') > 0) ";
    }
    if (query.has_file) {
      sql += "AND EXISTS (SELECT 1 FROM message_attachments a WHERE a.message_id = m.id) ";
    }
    if (query.has_image) {
      sql +=
          "AND EXISTS (SELECT 1 FROM message_attachments a WHERE a.message_id = m.id "
          "AND a.content_type LIKE 'image/%') ";
    }
    sql += expression.empty() ? "ORDER BY m.seq DESC LIMIT ?6" : "ORDER BY s.rowid DESC LIMIT ?6";

    auto stmt = db.prepare(sql);
    stmt.bind(1, channel_id).bind(2, before_seq).bind(6, limit + 1).bind(20, after_seq);
    if (!authors.empty()) stmt.bind(3, authors.front());
    if (query.before) stmt.bind(4, *query.before);
    if (query.after) stmt.bind(5, *query.after);
    if (!expression.empty()) stmt.bind(7, expression);
    for (std::size_t i = 0; i < mention_tokens.size(); ++i) {
      stmt.bind(static_cast<int>(21 + i), mention_tokens[i]);
    }
    std::vector<std::pair<std::string, std::string>> found;
    while (stmt.step()) found.emplace_back(stmt.column_text(0), stmt.column_text(1));
    // The extra row only signals another page and is dropped. The last kept id becomes the
    // beforeMessageId for the next request.
    const bool more = static_cast<std::int64_t>(found.size()) > limit;
    if (more) found.pop_back();

    auto results = json::array();
    for (const auto& [id, content] : found) {
      // Each hit is loaded again as a full record. The excerpt searches the plain terms only, not
      // the mention tokens.
      results.push_back({{"message", message_record(db, id, record_urls(s), user_id)},
                         {"excerpt", search_excerpt(content, query.terms, kExcerptChars)}});
    }
    return json{{"messages", std::move(results)},
                {"beforeMessageId", more ? json(found.back().first) : json(nullptr)}};
  }));
}

}  // namespace

// The handler captures s by reference, so s must outlive the router.
void add_search_routes(http::Router& router, MessageServices& s) {
  router.add(bhttp::verb::get, "/api/channels/{channelId}/messages/search",
             [&s](const http::RequestContext& ctx) { return search(s, ctx); });
}

}  // namespace murvane::service::messages
