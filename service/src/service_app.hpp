#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "accounts/account_services.hpp"
#include "cli_options.hpp"
#include "conversations/conversation_services.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
#include "hub/hub_service.hpp"
#include "linkpreview/link_preview_service.hpp"
#include "messages/message_services.hpp"
#include "servers/server_services.hpp"
#include "social/social_services.hpp"
#include "voice/voice_services.hpp"
#include "web/web_root.hpp"

namespace murvane::service {

// A problem that stops the service from starting, with a message for the
// operator.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything the request handlers share for the life of the process.
struct ServiceState {
  db::Database database;
  std::shared_ptr<const web::WebRoot> web_root;
  // Accounts, sessions, request authentication (`accounts->guard`), rate
  // limits and the file store; set by open_service_state.
  std::unique_ptr<accounts::AccountServices> accounts;
  // Servers, channels, roles, members and invites; set by open_service_state.
  // Its `events` and `presence` are pointed at the hub once it exists.
  std::unique_ptr<servers::ServerServices> servers;
  // The realtime hub at /hubs/chat and its event bus; set by
  // open_service_state, which also points `servers` and `accounts` at it.
  std::unique_ptr<hub::HubService> hub;
  // Link previews; set by open_service_state with default settings and
  // replaced by run_service with the command line's.
  std::unique_ptr<linkpreview::LinkPreviewResolver> link_previews = nullptr;
  // Channel messages, bot commands and notifications; set by
  // open_service_state. Publishes through whichever hub is current.
  std::unique_ptr<messages::MessageServices> messages = nullptr;
  // Friendships, requests, blocks and the user search; set by
  // open_service_state. Publishes through whichever hub is current.
  std::unique_ptr<social::SocialServices> social = nullptr;
  // Direct and group conversations, on top of `messages`; set by
  // open_service_state.
  std::unique_ptr<conversations::ConversationServices> conversations = nullptr;
  // Voice rooms; set by open_service_state without a media server, which
  // run_service configures from the command line and environment.
  std::unique_ptr<voice::VoiceServices> voice = nullptr;
};

// Prepares the data directory, opens `murvane.db` in it and brings its schema
// up to date. Throws StartupError.
std::unique_ptr<ServiceState> open_service_state(const std::filesystem::path& data_dir,
                                                 const std::filesystem::path& web_root,
                                                 accounts::AccountSettings settings = {});

// All routes of the service: the REST API under /api and the web client as
// the fallback.
http::Router build_router(ServiceState& state);

// The WebSocket endpoints: the hub at /hubs/chat.
http::UpgradeRegistry build_upgrades(ServiceState& state);

// Replaces the hub with one that lets every signed-in user into every group
// and relays typing without a rate limit, for local benchmarks. Throws
// StartupError unless `listen` is a loopback address.
void open_hub_groups(ServiceState& state, const http::tcp::endpoint& listen);

// The account settings the command line asks for.
accounts::AccountSettings account_settings(const CliOptions& options);

// The link preview settings the command line asks for.
linkpreview::LinkPreviewSettings link_preview_settings(const CliOptions& options);

const char* service_version();

// Runs the service until SIGINT or SIGTERM. Prints the listening line to
// `out`; returns the process exit code.
int run_service(const CliOptions& options, std::ostream& out);

}  // namespace murvane::service
