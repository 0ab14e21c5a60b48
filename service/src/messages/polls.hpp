#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::messages {

// Polls of channel messages. Callers hold the connection.

inline constexpr std::size_t kMinPollOptions = 2;
inline constexpr std::size_t kMaxPollOptions = 8;
inline constexpr std::size_t kMaxPollQuestionChars = 200;
inline constexpr std::size_t kMaxPollOptionChars = 80;

struct PollDraft {
  std::string question;
  std::vector<std::string> options;
  bool multiple_choice = false;
  std::optional<int> duration_hours;  // none: no deadline
};

// The `poll` of a message body: question 1-200 characters and 2-8 options of
// 1-80 characters each (trimmed; no two equal ignoring letter case),
// `multipleChoice` (default false) and `durationHours` (absent: 24; null: no
// deadline; else 1, 4, 8, 24, 72 or 168). Nothing when the body has no poll;
// 400 `messages.poll_invalid` with metadata `field` and `reason` otherwise.
std::optional<PollDraft> poll_from_body(const nlohmann::json& body);

void insert_poll(db::Database& db, std::string_view message_id, const PollDraft& draft,
                 std::chrono::system_clock::time_point now);

// The Poll record (question, options with voteCount and votedByCurrentUser,
// multipleChoice, closesAt, isClosed by the service clock, totalVoters), or
// null when the message has no poll.
nlohmann::json poll_record(db::Database& db, std::string_view message_id,
                           std::string_view viewer_id);

// Users who voted in the message's poll.
std::set<std::string> poll_voters(db::Database& db, std::string_view message_id);

// Records a click on an option: in a single-choice poll the option replaces
// an earlier choice; a click on a chosen option withdraws it. 404
// `messages.poll_not_found` when the message holds no poll, 400
// `messages.poll_option_invalid` for an option of another poll, 409
// `messages.poll_closed` once it closed.
void cast_vote(db::Database& db, std::string_view message_id, std::string_view user_id,
               std::string_view option_id, std::chrono::system_clock::time_point now);

}  // namespace murvane::service::messages
