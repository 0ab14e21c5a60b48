#include "messages/polls.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "http/api_error.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
namespace bhttp = http::bhttp;

constexpr std::array kDurations{1, 4, 8, 24, 72, 168};
constexpr int kDefaultDuration = 24;

[[noreturn]] void invalid(std::string_view field, std::string_view reason, std::string message,
                          json extra = json::object()) {
  extra["field"] = field;
  extra["reason"] = reason;
  throw http::ApiError(bhttp::status::bad_request, "messages.poll_invalid", std::move(message),
                       std::move(extra));
}

// A poll text: trimmed, within its length, no control characters.
std::string poll_text(const json& value, std::string_view field, std::size_t max_chars) {
  if (!value.is_string()) invalid(field, "type", std::string(field) + " must be text.");
  const std::string text(rest::trim(value.get_ref<const std::string&>()));
  const auto length = rest::utf8_length(text);
  if (length == 0) invalid(field, "required", std::string(field) + " must not be empty.");
  if (length > max_chars) {
    invalid(field, "too_long",
            std::string(field) + " holds at most " + std::to_string(max_chars) + " characters.",
            {{"maxChars", max_chars}});
  }
  if (rest::has_control_characters(text)) {
    invalid(field, "characters", std::string(field) + " holds control characters.");
  }
  return text;
}

// Options are compared with their ASCII letters in lower case; other
// characters compare as written.
std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool poll_closed(const std::optional<std::string>& closes_at,
                 std::chrono::system_clock::time_point now) {
  if (!closes_at) return false;
  const auto when = servers::parse_iso_time(*closes_at);
  return when && *when <= now;
}

}  // namespace

std::optional<PollDraft> poll_from_body(const json& body) {
  const auto it = body.find("poll");
  if (it == body.end() || it->is_null()) return std::nullopt;
  const json& poll = *it;
  if (!poll.is_object()) invalid("poll", "type", "poll must be an object.");
  PollDraft draft;
  const auto question = poll.find("question");
  if (question == poll.end() || question->is_null()) {
    invalid("question", "required", "question must not be empty.");
  }
  draft.question = poll_text(*question, "question", kMaxPollQuestionChars);
  const auto options = poll.find("options");
  if (options == poll.end() || !options->is_array()) {
    invalid("options", "type", "options must be a list of texts.");
  }
  if (options->size() < kMinPollOptions || options->size() > kMaxPollOptions) {
    invalid("options", "count", "A poll has 2 to 8 options.",
            {{"min", kMinPollOptions}, {"max", kMaxPollOptions}});
  }
  std::vector<std::string> seen;
  for (const auto& option : *options) {
    auto text = poll_text(option, "options", kMaxPollOptionChars);
    auto key = folded(text);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      invalid("options", "duplicate", "Two options of a poll are the same.");
    }
    seen.push_back(std::move(key));
    draft.options.push_back(std::move(text));
  }
  if (const auto multiple = poll.find("multipleChoice");
      multiple != poll.end() && !multiple->is_null()) {
    if (!multiple->is_boolean()) invalid("multipleChoice", "type", "multipleChoice is a boolean.");
    draft.multiple_choice = multiple->get<bool>();
  }
  const auto duration = poll.find("durationHours");
  if (duration == poll.end()) {
    draft.duration_hours = kDefaultDuration;
  } else if (!duration->is_null()) {
    if (!duration->is_number_integer() ||
        std::find(kDurations.begin(), kDurations.end(), duration->get<std::int64_t>()) ==
            kDurations.end()) {
      invalid("durationHours", "value", "durationHours is one of 1, 4, 8, 24, 72 and 168, or null.",
              {{"allowed", kDurations}});
    }
    draft.duration_hours = static_cast<int>(duration->get<std::int64_t>());
  }
  return draft;
}

void insert_poll(db::Database& db, std::string_view message_id, const PollDraft& draft,
                 std::chrono::system_clock::time_point now) {
  auto poll = db.prepare(
      "INSERT INTO message_polls (message_id, question, multiple_choice, closes_at, created_at) "
      "VALUES (?, ?, ?, ?, ?)");
  poll.bind(1, message_id).bind(2, draft.question).bind(3, draft.multiple_choice ? 1 : 0);
  if (draft.duration_hours) {
    poll.bind(4, rest::iso_time(now + std::chrono::hours(*draft.duration_hours)));
  } else {
    poll.bind_null(4);
  }
  poll.bind(5, rest::iso_time(now)).run();
  auto option = db.prepare(
      "INSERT INTO message_poll_options (id, message_id, position, label) VALUES (?, ?, ?, ?)");
  for (std::size_t i = 0; i < draft.options.size(); ++i) {
    option.reset();
    option.bind(1, rest::new_uuid())
        .bind(2, message_id)
        .bind(3, static_cast<std::int64_t>(i))
        .bind(4, draft.options[i])
        .run();
  }
}

json poll_record(db::Database& db, std::string_view message_id, std::string_view viewer_id) {
  auto poll = db.prepare(
      "SELECT question, multiple_choice, closes_at, "
      "(SELECT COUNT(DISTINCT user_id) FROM message_poll_votes WHERE message_id = p.message_id) "
      "FROM message_polls p WHERE message_id = ?");
  poll.bind(1, message_id);
  if (!poll.step()) return nullptr;
  std::optional<std::string> closes_at;
  if (!poll.column_is_null(2)) closes_at = poll.column_text(2);
  auto options = db.prepare(
      "SELECT o.id, o.label, COUNT(v.user_id), COALESCE(MAX(v.user_id = ?), 0) "
      "FROM message_poll_options o LEFT JOIN message_poll_votes v ON v.option_id = o.id "
      "WHERE o.message_id = ? GROUP BY o.id ORDER BY o.position");
  options.bind(1, viewer_id).bind(2, message_id);
  auto list = json::array();
  while (options.step()) {
    list.push_back({{"id", options.column_text(0)},
                    {"label", options.column_text(1)},
                    {"voteCount", options.column_int(2)},
                    {"votedByCurrentUser", !viewer_id.empty() && options.column_int(3) != 0}});
  }
  return {{"question", poll.column_text(0)},
          {"options", std::move(list)},
          {"multipleChoice", poll.column_int(1) != 0},
          {"closesAt", closes_at ? json(*closes_at) : json(nullptr)},
          {"isClosed", poll_closed(closes_at, std::chrono::system_clock::now())},
          {"totalVoters", poll.column_int(3)}};
}

std::set<std::string> poll_voters(db::Database& db, std::string_view message_id) {
  auto stmt = db.prepare("SELECT DISTINCT user_id FROM message_poll_votes WHERE message_id = ?");
  stmt.bind(1, message_id);
  std::set<std::string> users;
  while (stmt.step()) users.insert(stmt.column_text(0));
  return users;
}

void cast_vote(db::Database& db, std::string_view message_id, std::string_view user_id,
               std::string_view option_id, std::chrono::system_clock::time_point now) {
  auto poll =
      db.prepare("SELECT multiple_choice, closes_at FROM message_polls WHERE message_id = ?");
  poll.bind(1, message_id);
  if (!poll.step()) {
    throw http::ApiError(bhttp::status::not_found, "messages.poll_not_found",
                         "The message holds no poll.");
  }
  const bool multiple = poll.column_int(0) != 0;
  std::optional<std::string> closes_at;
  if (!poll.column_is_null(1)) closes_at = poll.column_text(1);
  auto option = db.prepare("SELECT 1 FROM message_poll_options WHERE id = ? AND message_id = ?");
  option.bind(1, option_id).bind(2, message_id);
  if (!option.step()) {
    throw http::ApiError(bhttp::status::bad_request, "messages.poll_option_invalid",
                         "The option is not one of this poll's.");
  }
  if (poll_closed(closes_at, now)) {
    throw http::ApiError(bhttp::status::conflict, "messages.poll_closed", "The poll is closed.",
                         {{"closesAt", *closes_at}});
  }
  auto chosen = db.prepare("SELECT 1 FROM message_poll_votes WHERE option_id = ? AND user_id = ?");
  chosen.bind(1, option_id).bind(2, user_id);
  if (chosen.step()) {
    db.prepare("DELETE FROM message_poll_votes WHERE option_id = ? AND user_id = ?")
        .bind(1, option_id)
        .bind(2, user_id)
        .run();
    return;
  }
  if (!multiple) {
    db.prepare("DELETE FROM message_poll_votes WHERE message_id = ? AND user_id = ?")
        .bind(1, message_id)
        .bind(2, user_id)
        .run();
  }
  db.prepare(
        "INSERT INTO message_poll_votes (option_id, user_id, message_id, voted_at) "
        "VALUES (?, ?, ?, ?)")
      .bind(1, option_id)
      .bind(2, user_id)
      .bind(3, message_id)
      .bind(4, rest::iso_time(now))
      .run();
}

}  // namespace murvane::service::messages
