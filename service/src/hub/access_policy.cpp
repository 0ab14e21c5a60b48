/*
 * Implements the refusing access policy: each of its three checks logs the user, the kind of group
 * and its id, then denies.
 */
#include "hub/access_policy.hpp"

#include "log.hpp"

namespace murvane::service::hub {

namespace {
// Returns false so every check can return its result directly; the log line is the only trace of
// the refusal.
bool refuse(std::string_view what, std::string_view user_id, std::string_view id) {
  log_line("hub: refusing " + std::string(what) + " " + std::string(id) + " for user " +
           std::string(user_id) + ": no access check is wired in for it");
  return false;
}
}  // namespace

bool RefusingAccessPolicy::is_server_member(std::string_view user_id,
                                            std::string_view server_id) const {
  return refuse("server", user_id, server_id);
}

bool RefusingAccessPolicy::can_view_channel(std::string_view user_id,
                                            std::string_view channel_id) const {
  return refuse("channel", user_id, channel_id);
}

bool RefusingAccessPolicy::is_conversation_member(std::string_view user_id,
                                                  std::string_view conversation_id) const {
  return refuse("conversation", user_id, conversation_id);
}

}  // namespace murvane::service::hub
