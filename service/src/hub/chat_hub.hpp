#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "hub/access_policy.hpp"
#include "realtime/event_bus.hpp"

namespace murvane::service::hub {

// The hub's view of one connection, used on that connection's strand only.
struct Caller {
  std::string connection_id;
  std::string user_id;
  // Last relayed typing call per group, to keep a chatty client from
  // flooding the others.
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> last_typing;
};

// How an invocation ended: no result, a result, or an error text for the
// completion message.
struct MethodOutcome {
  enum class Kind { kVoid, kResult, kError };
  Kind kind = Kind::kVoid;
  nlohmann::json result;
  std::string error;

  static MethodOutcome done() { return {}; }
  static MethodOutcome value(nlohmann::json result) {
    return {Kind::kResult, std::move(result), {}};
  }
  static MethodOutcome failure(std::string error) {
    return {Kind::kError, nullptr, std::move(error)};
  }
};

// The methods clients invoke on the chat hub: joining and leaving the groups
// of servers, channels and conversations, typing relays and Ping. Method
// names match without regard to case, as SignalR hubs do.
class ChatHub {
 public:
  ChatHub(std::shared_ptr<realtime::EventBus> bus, std::shared_ptr<const AccessPolicy> policy,
          std::shared_ptr<const UserDirectory> users,
          std::chrono::milliseconds typing_interval = std::chrono::milliseconds(1000));

  MethodOutcome invoke(Caller& caller, std::string_view method,
                       const nlohmann::json& arguments) const;

 private:
  enum class Scope { kServer, kChannel, kConversation };
  MethodOutcome join(Caller& caller, Scope scope, const std::string& id) const;
  MethodOutcome leave(Caller& caller, Scope scope, const std::string& id) const;
  MethodOutcome typing(Caller& caller, Scope scope, const std::string& id) const;

  std::shared_ptr<realtime::EventBus> bus_;
  std::shared_ptr<const AccessPolicy> policy_;
  std::shared_ptr<const UserDirectory> users_;
  std::chrono::milliseconds typing_interval_;
};

// Canonical UUID text: 8-4-4-4-12 hexadecimal digits.
bool is_uuid(std::string_view text);

}  // namespace murvane::service::hub
