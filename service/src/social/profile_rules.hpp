#pragma once

// What one user sees of another's profile, and the rules of private notes.
// The rules in prose: service/docs/social.md.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "rest/json_body.hpp"
#include "social/social_services.hpp"

namespace murvane::service::social {

// Longest private note, in characters.
inline constexpr std::size_t kMaxNoteChars = 512;

// The profile summary of `target_id` for `viewer_id`. Mutual servers and
// friends are drawn only from the viewer's own servers and friends, so the
// summary never reveals a server or a friendship the viewer could not see;
// for oneself they are one's own. 404 `friends.user_not_found` for a user
// who does not exist (or is banned from the platform). Holds the connection.
nlohmann::json profile_summary(db::Database& db, const SocialServices& services,
                               std::string_view viewer_id, std::string_view target_id);

// The note text of a PUT body: `content` must be given (text, or null to clear
// it), is trimmed and holds at most kMaxNoteChars characters (400
// `common.validation_failed` otherwise). Empty text clears the note.
std::string checked_note(const rest::JsonBody& body);

// {content}: the viewer's note on the target, or null. 404 for an unknown
// target. Holds the connection.
nlohmann::json note_record(db::Database& db, std::string_view viewer_id,
                           std::string_view target_id);

}  // namespace murvane::service::social
