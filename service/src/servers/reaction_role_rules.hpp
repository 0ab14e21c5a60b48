#pragma once

// Who may bind which role to which message: the rule of a new reaction-role
// binding, from facts the route has read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::servers {

struct BindingFacts {
  // The channel belongs to the binder's server and is a text channel.
  bool channel_in_server = false;
  bool channel_is_text = false;
  // The message exists, is not deleted and lies in that channel.
  bool message_in_channel = false;
  // The emoji key is `unicode:<emoji>` or `custom:<id of an existing emoji>`.
  bool emoji_key_valid = false;
  // The role, when it is one of the server's roles.
  bool role_found = false;
  bool role_is_default = false;
  std::int64_t role_position = 0;
  bool binder_is_owner = false;
  std::int64_t binder_rank = 0;
  // The same message, emoji and role are bound already.
  bool already_bound = false;
};

struct BindingRefusal {
  unsigned status;
  std::string code;
  std::string message;
};

// Nothing when the binding may be made; otherwise the refusal to answer.
std::optional<BindingRefusal> binding_refusal(const BindingFacts& facts);

// A role given through a binding stays within its binder's reach: the owner
// reaches every role, others the roles below their own highest one.
bool binder_reaches(bool binder_is_owner, std::int64_t binder_rank, std::int64_t role_position);

// The reaction of `kind` (`unicode` / `custom`) and `key` as bindings name it.
std::string binding_emoji_key(std::string_view kind, std::string_view key);

}  // namespace murvane::service::servers
