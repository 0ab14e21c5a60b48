#pragma once

// Server routes declared by their needs: the path ids come from the path
// ({serverId}, {userId}, ... every `{...Id}` segment), the body, the right the
// caller must hold in the server and who the route's {userId} may be. The
// handler receives a ServerCall and opens the server with read() or write(),
// which find the caller's standing and meet the declared right and target
// before the handler's own rule runs.

#include <optional>
#include <string>
#include <type_traits>

#include "rest/route_declaration.hpp"
#include "servers/access.hpp"
#include "servers/server_services.hpp"

namespace murvane::service::servers {

// Who the route's {userId} must be, checked after the right.
enum class Target {
  None,
  // A member other than the caller, ranked below the caller (moderation).
  OtherMember,
  // A member; when it is someone else, ranked below the caller.
  MemberOrSelf,
};

struct ServerRoute {
  http::bhttp::verb method = http::bhttp::verb::get;
  std::string path = {};
  bool json_body = false;
  std::optional<Flag> right = std::nullopt;
  Target target = Target::None;
  // Bodies are small JSON objects unless a route says otherwise; larger
  // ones are refused with 413 before they are read.
  std::size_t max_body_bytes = 64 * 1024;
};

// The caller's standing in the server, with the declared checks met.
struct ServerScope {
  db::Database& db;
  const Viewer& viewer;
  const std::string& server_id() const { return viewer.server.id; }
};

class ServerCall {
 public:
  ServerCall(const rest::RouteInputs& inputs, ServerServices& services, const ServerRoute& route)
      : inputs_(inputs), services_(services), route_(route) {}

  ServerServices& services() const { return services_; }
  const http::RequestContext& http() const { return inputs_.http(); }
  const std::string& user_id() const { return inputs_.user_id(); }
  const std::string& id(std::string_view name) const { return inputs_.param(name); }
  const std::string& server_id() const { return id("serverId"); }
  const std::string& target_id() const { return id("userId"); }
  const rest::JsonBody& body() const { return inputs_.body(); }

  // The server for reading, on the shared connection.
  template <typename Work>
  auto read(Work&& work) const {
    return services_.db.with_connection([&](db::Database& db) { return run_in_server(db, work); });
  }

  // The server for changing, in one transaction.
  template <typename Work>
  auto write(Work&& work) const {
    using Result = std::invoke_result_t<Work&, ServerScope&>;
    if constexpr (std::is_void_v<Result>) {
      services_.db.transaction([&](db::Database& db) { run_in_server(db, work); });
    } else {
      std::optional<Result> result;
      services_.db.transaction([&](db::Database& db) { result.emplace(run_in_server(db, work)); });
      return std::move(*result);
    }
  }

  // The database outside any one server (lists, codes, channels by id).
  template <typename Work>
  auto read_db(Work&& work) const {
    return services_.db.with_connection(work);
  }
  template <typename Work>
  void write_db(Work&& work) const {
    services_.db.transaction(work);
  }

 private:
  Viewer open_server(db::Database& db) const;

  template <typename Work>
  auto run_in_server(db::Database& db, Work& work) const {
    const auto viewer = open_server(db);
    ServerScope scope{db, viewer};
    return work(scope);
  }

  const rest::RouteInputs& inputs_;
  ServerServices& services_;
  const ServerRoute& route_;
};

using ServerHandler = std::function<http::Response(const ServerCall&)>;

void add_server_route(http::Router& router, ServerServices& services, ServerRoute route,
                      ServerHandler handler);

// The path's {...Id} parameters, in path order.
std::vector<std::string> path_ids(std::string_view pattern);

}  // namespace murvane::service::servers
