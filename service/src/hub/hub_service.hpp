#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/http_server.hpp"
#include "http/router.hpp"
#include "hub/access_policy.hpp"
#include "hub/connection_tokens.hpp"
#include "hub/hub_connection.hpp"
#include "hub/session_watch.hpp"
#include "realtime/event_bus.hpp"
#include "realtime/presence.hpp"

namespace murvane::service::hub {

// Who a valid access token speaks for; nothing for a missing, forged,
// expired or revoked one, or one of a banned user.
using TokenAuthenticator = std::function<std::optional<HubIdentity>(std::string_view token)>;

inline constexpr std::string_view kHubPath = "/hubs/chat";
inline constexpr std::string_view kNegotiatePath = "/hubs/chat/negotiate";

struct HubDependencies {
  TokenAuthenticator authenticate;
  std::shared_ptr<const AccessPolicy> policy;                  // default: refuses every group
  std::shared_ptr<const UserDirectory> users;                  // default: knows nobody
  std::shared_ptr<const realtime::PresenceAudience> audience;  // default: nobody
  // Looked up when a connection opens and every session check interval;
  // default: none (sessions end only through `end_sessions`).
  std::shared_ptr<const SessionDirectory> sessions;
};

// The realtime hub at /hubs/chat: negotiate (an ordinary POST route), the
// WebSocket transport, the event bus that REST handlers publish through and
// the presence of connected users.
class HubService {
 public:
  explicit HubService(HubDependencies dependencies, HubOptions options = {});

  // POST /hubs/chat/negotiate.
  void add_routes(http::Router& router);
  // The WebSocket upgrade of /hubs/chat.
  void add_upgrade(http::UpgradeRegistry& upgrades);

  realtime::EventBus& bus() { return *context_->bus; }
  const std::shared_ptr<realtime::EventBus>& shared_bus() const { return bus_; }
  realtime::PresenceTracker& presence() { return *presence_; }
  const std::shared_ptr<realtime::PresenceTracker>& shared_presence() const { return presence_; }
  const HubOptions& options() const { return context_->options; }

  // Closes every connection with a close message that lets clients
  // reconnect (the service is stopping).
  void close_all(const std::string& reason);

  // These sign-in sessions were revoked: their connections are sent
  // PlatformAccessRevoked and closed without leave to reconnect, and receive
  // nothing published after this call. Returns how many were closed.
  std::size_t end_sessions(std::span<const std::string> session_ids);
  std::size_t watched_connections() const { return sessions_->connection_count(); }

 private:
  std::shared_ptr<realtime::EventBus> bus_;
  std::shared_ptr<realtime::PresenceTracker> presence_;
  std::shared_ptr<SessionWatch> sessions_;
  std::shared_ptr<const HubContext> context_;
  std::shared_ptr<ConnectionTokens> tokens_;
  TokenAuthenticator authenticate_;
};

}  // namespace murvane::service::hub
