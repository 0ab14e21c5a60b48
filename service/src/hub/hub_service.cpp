/*
 * Wires the hub's HTTP side. A negotiate POST route checks the bearer token and issues a
 * connection id, plus a separate connection token for negotiate version 1. A WebSocket upgrade
 * handler checks the token again, redeems the `id` query parameter for the same user and hands the
 * socket to a new `HubConnection`. The constructor builds the shared bus, presence tracker,
 * session watch and token store, and bundles them with the chat hub into one immutable
 * `HubContext` that every connection receives. Upgrades refused here are answered as plain HTTP
 * errors, because no WebSocket exists yet.
 */
#include "hub/hub_service.hpp"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/write.hpp>

#include "auth/access_token.hpp"
#include "http/api_error.hpp"
#include "http/url.hpp"
#include "log.hpp"

namespace murvane::service::hub {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using http::ApiError;

namespace {

constexpr const char* kAuthRequired = "auth.authentication_required";

// Answers a refused upgrade with an ordinary HTTP error and drops the socket.
void refuse_upgrade(http::tcp::socket socket, const ApiError& error) {
  // Stream and response are shared pointers captured by the completion handler, so both stay alive
  // until the asynchronous write ends even though this function returns at once.
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  auto response = std::make_shared<http::StringResponse>(http::error_response(error));
  response->keep_alive(false);
  response->set(bhttp::field::cache_control, "no-store");
  // Bounds how long a slow or stalled client can hold the socket while the error response is
  // written.
  stream->expires_after(std::chrono::seconds(5));
  bhttp::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {
    // The write result and any shutdown error are ignored: the socket is dropped either way.
    beast::error_code ignored;
    stream->socket().shutdown(http::tcp::socket::shutdown_both, ignored);
    stream->close();
  });
}

// Nothing when the Authorization header is absent or is not a bearer credential.
std::optional<std::string> header_token(const http::Request& request) {
  const auto header = request.find(bhttp::field::authorization);
  if (header == request.end()) return std::nullopt;
  const auto token = auth::bearer_token(header->value());
  if (!token) return std::nullopt;
  return std::string(*token);
}

}  // namespace

HubService::HubService(HubDependencies dependencies, HubOptions options)
    : bus_(std::make_shared<realtime::EventBus>(options.max_groups_per_connection)),
      presence_(std::make_shared<realtime::PresenceTracker>(bus_, dependencies.audience)),
      sessions_(std::make_shared<SessionWatch>(std::move(dependencies.sessions),
                                               options.session_check_interval)),
      tokens_(std::make_shared<ConnectionTokens>(options.connection_token_lifetime)),
      authenticate_(std::move(dependencies.authenticate)) {
  // Only the authenticator is required; a missing policy or user directory falls back to defaults.
  if (!authenticate_) throw std::invalid_argument("the hub needs a token authenticator");
  auto policy = dependencies.policy ? std::move(dependencies.policy)
                                    : std::make_shared<const RefusingAccessPolicy>();
  auto users = dependencies.users ? std::move(dependencies.users)
                                  : std::make_shared<const EmptyUserDirectory>();
  // `users` is copied into the hub here and then moved into the context, so both keep it.
  auto hub =
      std::make_shared<const ChatHub>(bus_, std::move(policy), users, options.typing_interval);
  context_ = std::make_shared<const HubContext>(
      HubContext{options, bus_, presence_, std::move(users), std::move(hub), sessions_});
}

void HubService::add_routes(http::Router& router) {
  // The handler captures shared pointers by value, so it keeps the token store and authenticator
  // alive on its own.
  router.add(
      bhttp::verb::post, kNegotiatePath,
      [tokens = tokens_,
       authenticate = authenticate_](const http::RequestContext& ctx) -> http::Response {
        const auto token = header_token(ctx.request);
        // A missing header and a rejected token both end in the same 401 below.
        const auto identity = token ? authenticate(*token) : std::nullopt;
        if (!identity) {
          throw ApiError(bhttp::status::unauthorized, kAuthRequired,
                         "Sign in to connect to the hub.");
        }
        // Clients that ask for nothing speak version 0: no separate token.
        const auto requested = http::query_param(ctx.query, "negotiateVersion");
        // Only an absent value or exactly "0" counts as legacy; "1" or any other value gets
        // version 1 and a `connectionToken`.
        const bool legacy = !requested || *requested == "0";
        const auto issued = tokens->issue(identity->user_id, legacy);
        nlohmann::json body = {
            {"connectionId", issued.connection_id},
            {"negotiateVersion", legacy ? 0 : 1},
            {"availableTransports", nlohmann::json::array({{{"transport", "WebSockets"},
                                                            {"transferFormats", {"Text"}}}})}};
        if (!legacy) body["connectionToken"] = issued.connection_token;
        auto response = http::json_response(bhttp::status::ok, body);
        response.set(bhttp::field::cache_control, "no-store");
        return response;
      },
      http::RouteOptions{.max_body_bytes = 4 * 1024});
}

void HubService::add_upgrade(http::UpgradeRegistry& upgrades) {
  upgrades.add(std::string(kHubPath), [context = context_, tokens = tokens_,
                                       authenticate = authenticate_](http::tcp::socket socket,
                                                                     http::Request request,
                                                                     beast::flat_buffer) {
    // Only the query is read here; the whole request is passed on to `start` below.
    const auto query = http::split_target(request.target()).query;
    // Browsers cannot set headers on a WebSocket, so the token may come in
    // the query; other clients send the usual header.
    auto token = header_token(request);
    // The header wins when both are present; the query is read only without a header token.
    if (!token) token = http::query_param(query, "access_token");
    auto identity = token ? authenticate(*token) : std::nullopt;
    if (!identity) {
      log_line("hub: refused a connection without a valid access token");
      return refuse_upgrade(std::move(socket), ApiError(bhttp::status::unauthorized, kAuthRequired,
                                                        "Sign in to connect to the hub."));
    }
    // Without an `id` no redemption is attempted, and the default-constructed `Redemption` decides
    // the outcome.
    const auto id = http::query_param(query, "id");
    // Another user's token is refused without being spent: its owner can
    // still connect with it.
    const auto redeemed =
        id ? tokens->redeem(*id, identity->user_id) : ConnectionTokens::Redemption{};
    switch (redeemed.status) {
      case ConnectionTokens::Redemption::Status::redeemed:
        break;
      case ConnectionTokens::Redemption::Status::unknown:
        log_line("hub: refused a connection with an unknown or used connection token");
        return refuse_upgrade(std::move(socket),
                              ApiError(bhttp::status::not_found, "hub.connection_not_found",
                                       "No connection with that id; negotiate again."));
      case ConnectionTokens::Redemption::Status::other_user:
        log_line("hub: refused a connection negotiated by another user");
        return refuse_upgrade(std::move(socket),
                              ApiError(bhttp::status::forbidden, "hub.connection_forbidden",
                                       "This connection was negotiated by another user."));
    }
    // The connection id comes from the redeemed record, not from the query, and the identity is
    // moved into the connection.
    std::make_shared<HubConnection>(std::move(socket), context, redeemed.pending.connection_id,
                                    std::move(*identity))
        ->start(std::move(request));
  });
}

void HubService::close_all(const std::string& reason) { bus_->disconnect_all(reason); }

// Sessions named here end as `ended`, not `banned`.
std::size_t HubService::end_sessions(std::span<const std::string> session_ids) {
  return sessions_->end_sessions(session_ids, SessionStanding::ended);
}

}  // namespace murvane::service::hub
