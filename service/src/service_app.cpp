/*
 * Assembles and runs the service. open_service_state opens and migrates the database, then builds
 * the account, server, hub, message, social, conversation and voice services on that one
 * connection. It builds them in an order where each later service can reach the earlier ones it
 * needs. Because attach_hub may replace the hub, the other services reach it through the
 * ServiceState pointer at call time rather than holding it. run_service turns the command line
 * into settings, builds the router and WebSocket upgrades on the final hub, listens, and runs one
 * io_context on a pool of threads until a stop signal drains the hub clients.
 */
#include "service_app.hpp"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "accounts/handoff_codes.hpp"
#include "data_dir.hpp"
#include "db/migrations.hpp"
#include "http/api_error.hpp"
#include "http/http_server.hpp"
#include "hub/account_directory.hpp"
#include "log.hpp"
#include "seed_demo.hpp"
#include "servers/hub_bridge.hpp"
#include "social/direct_invite_store.hpp"
#include "web/release_downloads.hpp"
#include "web/static_files.hpp"

namespace murvane::service {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace bhttp = http::bhttp;

// Returned by /api/health as its version field.
const char* service_version() { return MURVANE_SERVICE_VERSION; }

namespace {

// Builds the hub on the state's accounts and servers and points their
// announcements and presence at it.
void attach_hub(ServiceState& state, bool open_groups) {
  hub::HubDependencies deps;
  deps.authenticate = hub::account_authenticator(state.accounts->guard);
  deps.sessions = std::make_shared<const hub::AccountSessions>(state.database);
  std::shared_ptr<const hub::AccessPolicy> policy;
  // Open groups let every signed-in user in. Otherwise access goes through ServerGroupAccess,
  // which is given a callback that checks conversation membership in the database.
  if (open_groups) {
    policy = std::make_shared<const hub::OpenAccessPolicy>();
  } else {
    policy = std::make_shared<const servers::ServerGroupAccess>(
        state.database,
        [db = &state.database](std::string_view user_id, std::string_view conversation_id) {
          return conversations::is_conversation_member(*db, user_id, conversation_id);
        });
  }
  // The same policy object also goes to the structure events below, so hub access and structure
  // announcements follow one rule.
  deps.policy = policy;
  deps.users = std::make_shared<const hub::AccountDirectory>(state.database);
  deps.audience = std::make_shared<const servers::ServerPresenceAudience>(
      state.database, [db = &state.database](std::string_view user_id) {
        return social::friends_to_tell(*db, user_id);
      });
  hub::HubOptions options;
  // In open-group mode a zero typing interval relays typing without a rate limit.
  if (open_groups) options.typing_interval = std::chrono::milliseconds(0);
  // Read before the assignment, so it is true only on the first call, when no hub exists yet.
  const bool first = !state.hub;
  state.hub = std::make_unique<hub::HubService>(std::move(deps), options);
  // Rebuilt on each call so that structure events publish on the new hub's bus.
  state.servers->events = std::make_shared<servers::HubStructureEvents>(
      state.hub->shared_bus(), policy, [db = &state.database](std::string_view server_id) {
        return servers::channel_ids_of_server(*db, server_id);
      });
  // On a replacement the callbacks below already exist and read state.hub at call time. Setting
  // them again would wrap on_user_changed a second time.
  if (!first) return;
  // Through the state, so that a replaced hub is the one asked.
  ServiceState* const shared = &state;
  state.servers->presence = [shared](std::string_view user_id, std::string_view) {
    return shared->hub->presence().visible_status(user_id);
  };
  state.accounts->on_user_changed =
      [shared, before = state.accounts->on_user_changed](const accounts::User& user) {
        if (before) before(user);
        shared->hub->presence().preference_changed(user.id, user.status);
      };
  // Sessions revoked by accounts are also ended on the hub.
  state.accounts->on_sessions_revoked = [shared](const std::vector<std::string>& session_ids) {
    shared->hub->end_sessions(session_ids);
  };
}

}  // namespace

std::unique_ptr<ServiceState> open_service_state(const fs::path& data_dir, const fs::path& web_root,
                                                 accounts::AccountSettings settings) {
  // prepare_data_dir returns either a problem message or nothing; a message aborts startup.
  if (auto problem = prepare_data_dir(data_dir)) throw StartupError(*problem);
  try {
    auto database = db::Database::open(data_dir / "murvane.db");
    const int applied = db::apply_migrations(database, db::service_migrations());
    if (applied > 0) log_line("database: applied " + std::to_string(applied) + " migration(s)");
    auto root = std::make_shared<const web::WebRoot>(web_root);
    if (!root->root()) {
      log_line("web root '" + web_root.string() + "' not found; serving the API only");
    }
    // Aggregate initialisation leaves accounts, servers and hub empty; they are filled in below in
    // dependency order.
    auto state = std::make_unique<ServiceState>(
        ServiceState{std::move(database), std::move(root), {}, {}, {}});
    state->accounts =
        std::make_unique<accounts::AccountServices>(state->database, data_dir, std::move(settings));
    // authenticate captures the raw AccountServices pointer, which the state owns. events starts
    // as NoStructureEvents until attach_hub replaces it.
    state->servers = std::make_unique<servers::ServerServices>(servers::ServerServices{
        .db = state->database,
        .authenticate =
            [accounts = state->accounts.get()](const http::Request& request) {
              return accounts->guard.authenticate(request).user_id;
            },
        .events = std::make_shared<servers::NoStructureEvents>(),
        .presence = {}});
    state->servers->files = &state->accounts->files;
    // Must follow the creation of servers and accounts, because attach_hub writes into both.
    attach_hub(*state, /*open_groups=*/false);
    state->link_previews =
        std::make_unique<linkpreview::LinkPreviewResolver>(linkpreview::LinkPreviewSettings{});
    // The bus callback returns null while there is no hub, so messages can be built before one
    // exists.
    state->messages = std::make_unique<messages::MessageServices>(
        state->database, state->accounts->guard, state->accounts->files,
        [shared = state.get()] { return shared->hub ? shared->hub->shared_bus() : nullptr; });
    state->social = std::make_unique<social::SocialServices>(
        state->database, state->accounts->guard,
        [shared = state.get()] { return shared->hub ? shared->hub->shared_bus() : nullptr; },
        [shared = state.get()](std::string_view user_id, std::string_view) {
          return shared->hub->presence().visible_status(user_id);
        });
    // Built after messages, which it takes by reference.
    state->conversations =
        std::make_unique<conversations::ConversationServices>(conversations::ConversationServices{
            *state->messages, [shared = state.get()](std::string_view user_id) {
              return shared->hub->presence().visible_status(user_id);
            }});
    state->voice = std::make_unique<voice::VoiceServices>(
        state->database, state->accounts->guard, state->accounts->limiter,
        [shared = state.get()] { return shared->hub ? shared->hub->shared_bus() : nullptr; });
    return state;
  } catch (const db::DatabaseError& error) {
    throw StartupError(error.what());
  }
}

http::Router build_router(ServiceState& state) {
  http::Router router;
  router.add(bhttp::verb::get, "/api/health", [](const http::RequestContext&) -> http::Response {
    return http::json_response(bhttp::status::ok,
                               {{"status", "ok"}, {"version", service_version()}});
  });
  accounts::add_account_routes(router, *state.accounts);
  // Before the server routes: the voice routes answer the voice state and
  // voice moves of server members.
  if (state.voice) voice::add_voice_routes(router, *state.voice);
  servers::add_server_routes(router, *state.servers);
  // Routes come from the hub that is current at this point, so open_hub_groups has to run before
  // this.
  state.hub->add_routes(router);
  if (state.link_previews) {
    linkpreview::add_link_preview_routes(router, *state.link_previews, state.accounts->guard,
                                         state.accounts->limiter);
  }
  if (state.messages) messages::add_message_routes(router, *state.messages);
  if (state.social) {
    social::add_social_routes(router, *state.social);
    social::add_profile_routes(router, *state.social);
  }
  if (state.conversations) {
    conversations::add_conversation_routes(router, *state.conversations);
    social::add_direct_invite_routes(router, *state.conversations);
  }
  // Requests that no route matches fall through to the web client's static files.
  router.set_fallback(web::make_static_files_handler(state.web_root));
  return router;
}

http::UpgradeRegistry build_upgrades(ServiceState& state) {
  http::UpgradeRegistry upgrades;
  // The upgrade also belongs to the hub that is current when this runs.
  state.hub->add_upgrade(upgrades);
  return upgrades;
}

void open_hub_groups(ServiceState& state, const http::tcp::endpoint& listen) {
  // The open-group hub is refused on any address that is not loopback.
  if (!listen.address().is_loopback()) {
    throw StartupError("--hub-open-groups is only allowed on a loopback address");
  }
  log_line("hub: every group is open to every signed-in user (--hub-open-groups)");
  attach_hub(state, /*open_groups=*/true);
}

namespace {

tcp::endpoint resolve_listen_address(net::io_context& io, const ListenAddress& address) {
  boost::system::error_code ec;
  // A literal IPv4 or IPv6 address is used directly. Anything else goes through the resolver, and
  // the first result wins.
  const auto ip = net::ip::make_address(address.host, ec);
  if (!ec) return {ip, address.port};
  tcp::resolver resolver(io);
  const auto results = resolver.resolve(address.host, std::to_string(address.port), ec);
  if (ec || results.empty()) {
    throw StartupError("cannot resolve listen host '" + address.host + "'");
  }
  return results.begin()->endpoint();
}

}  // namespace

accounts::AccountSettings account_settings(const CliOptions& options) {
  accounts::AccountSettings settings;
  settings.access_token_ttl = options.access_token_ttl;
  settings.public_url = options.public_url;
  settings.auth_per_address.per_minute = options.auth_rate_limit;
  settings.per_user.per_minute = options.user_rate_limit;
  return settings;
}

linkpreview::LinkPreviewSettings link_preview_settings(const CliOptions& options) {
  linkpreview::LinkPreviewSettings settings;
  for (const auto& text : options.link_preview_allow) {
    // Entries that do not parse as a range are skipped without an error.
    if (auto range = linkpreview::parse_address_range(text)) {
      settings.allowed_ranges.push_back(*range);
    }
  }
  return settings;
}

namespace {

// --mint-handoff USERNAME: prints one handoff code for the user and exits.
int mint_handoff(ServiceState& state, const std::string& username, std::ostream& out) {
  // Returns exit code 1 when no such user exists. Otherwise it prints the code on its own line and
  // returns 0.
  const auto user = accounts::find_user_by_username(state.database, username);
  if (!user) {
    log_line("murvane-service: no user named '" + username + "'");
    return 1;
  }
  out << accounts::mint_handoff_code(state.database, user->id,
                                     state.accounts->settings.handoff_code_ttl)
      << std::endl;
  return 0;
}

}  // namespace

int run_service(const CliOptions& options, std::ostream& out) {
  // Ignoring SIGPIPE keeps a write to a closed socket from ending the process; the write fails
  // with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    auto state = open_service_state(options.data_dir, options.web_root, account_settings(options));
    // Replaces the resolver that open_service_state built with default settings by one that uses
    // the command line's allowed ranges.
    state->link_previews =
        std::make_unique<linkpreview::LinkPreviewResolver>(link_preview_settings(options));
    for (const auto& range : state->link_previews->settings().allowed_ranges) {
      log_line("link previews: may fetch from " + range.to_string() +
               " (--link-preview-allow; for tests and development only)");
    }
    // Minting a handoff code returns before the demo seed, the media server setup and listening.
    if (options.mint_handoff) return mint_handoff(*state, *options.mint_handoff, out);
    if (options.seed_demo) seed_demo(state->database, options.demo_password);
    auto media = voice::resolve_media_server(options.livekit_url, options.livekit_api_key,
                                             options.livekit_api_secret, voice::process_env);
    // resolve_media_server yields either settings or an error message, and a message stops
    // startup.
    if (auto* problem = std::get_if<std::string>(&media)) throw StartupError(*problem);
    state->voice->media = std::get<voice::MediaServerSettings>(media);
    log_line(state->voice->media.configured()
                 ? "voice: media server " + state->voice->media.url
                 : std::string("voice: no media server configured; joins answer 503"));

    net::io_context io;
    if (options.hub_open_groups) {
      // Runs before build_router and build_upgrades so that they use the replacement hub. The
      // listen address is resolved again below for the actual listen.
      open_hub_groups(*state, resolve_listen_address(io, options.listen));
    }
    http::ServerConfig server_config;
    server_config.cors_origins = options.allow_origins;
    http::Router router = build_router(*state);
    if (!options.releases_dir.empty()) {
      web::add_release_download_routes(router, options.releases_dir);
    }
    http::HttpServer server(io, std::move(server_config), std::move(router),
                            build_upgrades(*state));
    tcp::endpoint bound;
    const tcp::endpoint wanted = resolve_listen_address(io, options.listen);
    try {
      // listen returns the bound endpoint. With port 0, its port is the one the system chose, and
      // that port is used in the origin below.
      bound = server.listen(wanted);
    } catch (const boost::system::system_error& error) {
      throw StartupError("cannot listen on " + options.listen.host + ":" +
                         std::to_string(options.listen.port) + ": " + error.code().message());
    }

    // On a stop signal: no new connections; hub clients are told the service
    // is going away (they may come back), and the service ends once they are
    // gone or after a short grace period.
    net::signal_set signals(io, SIGINT, SIGTERM);
    net::steady_timer grace(io);
    std::chrono::steady_clock::time_point shutdown_deadline;
    // Polls every 20 ms and stops io once no hub connection is left or the one-second deadline has
    // passed. The reference captures stay valid because io.run returns before these locals go out
    // of scope.
    std::function<void()> wait_for_hub_clients = [&] {
      if (state->hub->bus().connection_count() == 0 ||
          std::chrono::steady_clock::now() >= shutdown_deadline) {
        io.stop();
        return;
      }
      grace.expires_after(std::chrono::milliseconds(20));
      grace.async_wait([&](const boost::system::error_code&) { wait_for_hub_clients(); });
    };
    signals.async_wait([&](const boost::system::error_code& ec, int) {
      // An error here means the wait was cancelled, not that a signal arrived.
      if (ec) return;
      log_line("stopping");
      server.close();
      shutdown_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      state->hub->bus().disconnect_all("The service is shutting down.");
      wait_for_hub_clients();
    });

    const bool v6 = options.listen.host.find(':') != std::string::npos;
    const std::string origin = std::string("http://") + (v6 ? "[" : "") + options.listen.host +
                               (v6 ? "]" : "") + ':' + std::to_string(bound.port());
    // An explicit public URL is kept; otherwise file links point at this listening origin.
    if (state->accounts->files.public_url().empty()) state->accounts->files.set_public_url(origin);
    out << "murvane-service listening on " << origin << std::endl;

    // Link preview fetches block their request thread for up to their time
    // limit; there are always threads left over for everyone else.
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 2u, 4u) +
        static_cast<unsigned>(link_preview_settings(options).max_concurrent_fetches);
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread also runs io and is counted in threads.
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&io] { io.run(); });
    io.run();
    // After io.stop, io.run returns on every thread, and the workers are joined before server and
    // state are destroyed.
    for (auto& worker : workers) worker.join();
    return 0;
  } catch (const StartupError& error) {
    log_line(std::string("murvane-service: ") + error.what());
    return 1;
  } catch (const std::exception& error) {
    log_line(std::string("murvane-service: stopped by an error: ") + error.what());
    return 1;
  }
}

}  // namespace murvane::service
