#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/database.hpp"
#include "files/file_store.hpp"
#include "http/router.hpp"
#include "servers/events.hpp"
#include "servers/records.hpp"

namespace murvane::service::servers {

// What the server routes need from the rest of the service.
struct ServerServices {
  db::Database& db;
  // The signed-in user of a request; throws the 401/403 ApiError otherwise.
  std::function<std::string(const http::Request&)> authenticate;
  // Where changes are announced; NoStructureEvents until the hub is wired.
  std::shared_ptr<StructureEvents> events = std::make_shared<NoStructureEvents>();
  // Live presence of members; members are shown `offline` without it.
  PresenceLookup presence;
  // Where server pictures and emojis are stored; uploads are refused without.
  files::FileStore* files = nullptr;
};

// Adds the /api/servers/*, /api/invites/* and /api/channels/{id}/read-state
// routes.
void add_server_routes(http::Router& router, ServerServices& services);

}  // namespace murvane::service::servers
