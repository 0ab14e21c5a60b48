/*
 * Serves the chat hub's client methods. invoke finds the method by a case-blind name, checks the
 * argument count and that the single argument is a UUID string, then hands off to join, leave or
 * typing. Joins and typing relays ask the access policy before touching the event bus; leaving
 * asks nothing. Typing keeps per-connection timestamps in the Caller, so a client's repeats inside
 * the typing interval are swallowed, and each relayed event carries the typist's names from the
 * user directory to the others in the group.
 */
#include "hub/chat_hub.hpp"

#include <array>
#include <cctype>

namespace murvane::service::hub {

using nlohmann::json;

// Case is not checked, so "123E4567-e89b-12d3-a456-426614174000" passes, while 32 digits without
// dashes fail on length.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

namespace {

// Compares byte by byte after ASCII lower-casing, so "joinserver" matches "JoinServer"; the
// lengths must agree first.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const char* scope_word(int scope) {
  // Indexed by the Scope value, so the words follow the enum order server, channel, conversation;
  // at() throws on any other index.
  static constexpr std::array<const char*, 3> kWords{"server", "channel", "conversation"};
  return kWords.at(static_cast<std::size_t>(scope));
}

}  // namespace

ChatHub::ChatHub(std::shared_ptr<realtime::EventBus> bus,
                 std::shared_ptr<const AccessPolicy> policy,
                 std::shared_ptr<const UserDirectory> users,
                 std::chrono::milliseconds typing_interval)
    : bus_(std::move(bus)),
      policy_(std::move(policy)),
      users_(std::move(users)),
      typing_interval_(typing_interval) {}

MethodOutcome ChatHub::invoke(Caller& caller, std::string_view method,
                              const json& arguments) const {
  enum class Action { kJoin, kLeave, kTyping, kPing };
  struct Method {
    const char* name;
    Action action;
    Scope scope;
  };
  static constexpr std::array<Method, 9> kMethods{{
      {"JoinServer", Action::kJoin, Scope::kServer},
      {"LeaveServer", Action::kLeave, Scope::kServer},
      {"JoinChannel", Action::kJoin, Scope::kChannel},
      {"LeaveChannel", Action::kLeave, Scope::kChannel},
      {"JoinConversation", Action::kJoin, Scope::kConversation},
      {"LeaveConversation", Action::kLeave, Scope::kConversation},
      {"StartTyping", Action::kTyping, Scope::kChannel},
      {"StartConversationTyping", Action::kTyping, Scope::kConversation},
      {"Ping", Action::kPing, Scope::kServer},
  }};

  const Method* found = nullptr;
  for (const auto& candidate : kMethods) {
    // The names differ even when case is ignored, so at most one candidate matches.
    if (same_name(candidate.name, method)) found = &candidate;
  }
  if (!found) return MethodOutcome::failure("Unknown hub method '" + std::string(method) + "'.");

  // Ping takes no argument and every other method exactly one: JoinServer with two arguments fails
  // with "it takes 1 argument(s), 2 were given."
  const std::size_t expected = found->action == Action::kPing ? 0 : 1;
  if (arguments.size() != expected) {
    return MethodOutcome::failure("Failed to invoke '" + std::string(found->name) + "': it takes " +
                                  std::to_string(expected) + " argument(s), " +
                                  std::to_string(arguments.size()) + " were given.");
  }
  if (found->action == Action::kPing) return MethodOutcome::done();

  const json& argument = arguments.front();
  // Ids are checked for UUID form before any policy or bus call, so malformed text never becomes
  // part of a group name.
  if (!argument.is_string() || !is_uuid(argument.get_ref<const std::string&>())) {
    return MethodOutcome::failure("Failed to invoke '" + std::string(found->name) + "': the " +
                                  scope_word(static_cast<int>(found->scope)) +
                                  " id must be a UUID text.");
  }
  const auto& id = argument.get_ref<const std::string&>();
  switch (found->action) {
    case Action::kJoin:
      return join(caller, found->scope, id);
    case Action::kLeave:
      return leave(caller, found->scope, id);
    case Action::kTyping:
      return typing(caller, found->scope, id);
    case Action::kPing:
      break;
  }
  return MethodOutcome::done();
}

namespace {

// Relies on the Scope order: 0 is server, 1 is channel, and anything else is conversation.
std::string group_of(int scope, std::string_view id) {
  switch (scope) {
    case 0:
      return realtime::server_group(id);
    case 1:
      return realtime::channel_group(id);
    default:
      return realtime::conversation_group(id);
  }
}

}  // namespace

MethodOutcome ChatHub::join(Caller& caller, Scope scope, const std::string& id) const {
  bool allowed = false;
  switch (scope) {
    case Scope::kServer:
      allowed = policy_->is_server_member(caller.user_id, id);
      break;
    case Scope::kChannel:
      allowed = policy_->can_view_channel(caller.user_id, id);
      break;
    case Scope::kConversation:
      allowed = policy_->is_conversation_member(caller.user_id, id);
      break;
  }
  const char* word = scope_word(static_cast<int>(scope));
  if (!allowed) return MethodOutcome::failure(std::string("You cannot join this ") + word + ".");
  // A false return from the bus is reported as the connection being in too many groups.
  if (!bus_->join(caller.connection_id, group_of(static_cast<int>(scope), id))) {
    return MethodOutcome::failure("This connection is in too many groups.");
  }
  return MethodOutcome::done();
}

MethodOutcome ChatHub::leave(Caller& caller, Scope scope, const std::string& id) const {
  // Leaving asks for no access check, and leaving a group that was never joined still answers
  // done.
  bus_->leave(caller.connection_id, group_of(static_cast<int>(scope), id));
  return MethodOutcome::done();
}

MethodOutcome ChatHub::typing(Caller& caller, Scope scope, const std::string& id) const {
  const std::string group = group_of(static_cast<int>(scope), id);
  const auto now = std::chrono::steady_clock::now();
  // The throttle comes before the access check. With a 1000 ms interval, calls at 0 ms and 1000 ms
  // relay, while a call at 400 ms is answered done without asking the policy or publishing.
  if (const auto last = caller.last_typing.find(group);
      last != caller.last_typing.end() && now - last->second < typing_interval_) {
    return MethodOutcome::done();  // already relayed a moment ago
  }
  const bool allowed = scope == Scope::kChannel
                           ? policy_->can_view_channel(caller.user_id, id)
                           : policy_->is_conversation_member(caller.user_id, id);
  if (!allowed) {
    return MethodOutcome::failure(std::string("You cannot type in this ") +
                                  scope_word(static_cast<int>(scope)) + ".");
  }
  const auto identity = users_->find(caller.user_id);
  if (!identity) return MethodOutcome::failure("Your account could not be found.");

  // Once 64 groups are tracked, entries whose interval has passed are dropped, because they no
  // longer suppress anything.
  if (caller.last_typing.size() >= 64) {
    std::erase_if(caller.last_typing,
                  [&](const auto& entry) { return now - entry.second >= typing_interval_; });
  }
  // The time is stored only after the checks succeed, so refused or failed calls do not start the
  // throttle.
  caller.last_typing[group] = now;

  json payload = {{"userId", caller.user_id},
                  {"username", identity->username},
                  {"displayName", identity->display_name}};
  if (scope == Scope::kChannel) {
    payload["channelId"] = id;
    // Connections of the typist's own user are left out of the recipients.
    bus_->publish_to_group(group, realtime::HubEvent::with_payload("TypingStarted", payload),
                           realtime::PublishFilter::excluding_user(caller.user_id));
  } else {
    payload["conversationId"] = id;
    bus_->publish_to_group(group,
                           realtime::HubEvent::with_payload("ConversationTypingStarted", payload),
                           realtime::PublishFilter::excluding_user(caller.user_id));
  }
  return MethodOutcome::done();
}

}  // namespace murvane::service::hub
