#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::hub {

// Decides which hub groups a user may join. Answers come from the server,
// channel and conversation tables, which belong to the features that own
// them; the hub asks on every join and on every typing call, so a user who
// lost access stops receiving and relaying at once.
class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  virtual bool is_server_member(std::string_view user_id, std::string_view server_id) const = 0;
  virtual bool can_view_channel(std::string_view user_id, std::string_view channel_id) const = 0;
  virtual bool is_conversation_member(std::string_view user_id,
                                      std::string_view conversation_id) const = 0;
};

// Refuses every group, saying so in the log: used until the group tables are
// wired in, so that no join ever succeeds without a real check.
class RefusingAccessPolicy final : public AccessPolicy {
 public:
  bool is_server_member(std::string_view user_id, std::string_view server_id) const override;
  bool can_view_channel(std::string_view user_id, std::string_view channel_id) const override;
  bool is_conversation_member(std::string_view user_id,
                              std::string_view conversation_id) const override;
};

// Lets every signed-in user into every group. Only for local development and
// benchmarks (the service allows it on a loopback address only).
class OpenAccessPolicy final : public AccessPolicy {
 public:
  bool is_server_member(std::string_view, std::string_view) const override { return true; }
  bool can_view_channel(std::string_view, std::string_view) const override { return true; }
  bool is_conversation_member(std::string_view, std::string_view) const override { return true; }
};

// What other users see of someone who is typing.
struct UserIdentity {
  std::string username;
  std::string display_name;
};

class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  // Nothing when there is no such user.
  virtual std::optional<UserIdentity> find(std::string_view user_id) const = 0;
  // The presence the user has chosen (online, idle, dnd, offline).
  virtual std::string preferred_status(std::string_view user_id) const = 0;
};

// Knows nobody; every user's chosen presence is `online`.
class EmptyUserDirectory final : public UserDirectory {
 public:
  std::optional<UserIdentity> find(std::string_view) const override { return std::nullopt; }
  std::string preferred_status(std::string_view) const override { return "online"; }
};

}  // namespace murvane::service::hub
