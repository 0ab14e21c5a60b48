#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace murvane::service::servers {

// Where server changes are announced: the realtime hub in the running
// service, a recorder in tests. Called after the change is committed.
class StructureEvents {
 public:
  virtual ~StructureEvents() = default;
  // To every connection in the server's group (`server:<id>`).
  virtual void to_server(std::string_view server_id, std::string_view event,
                         const nlohmann::json& args) = 0;
  // To every connection of one user.
  virtual void to_user(std::string_view user_id, std::string_view event,
                       const nlohmann::json& args) = 0;
  // The user left the server (or was removed): their connections stop
  // hearing the server's group. Their channel groups follow through the
  // rights audit that the membership change sets off.
  virtual void drop_from_server(std::string_view /*user_id*/, std::string_view /*server_id*/) {}
};

// Announces nothing; for tools that change data without a hub.
class NoStructureEvents final : public StructureEvents {
 public:
  void to_server(std::string_view, std::string_view, const nlohmann::json&) override {}
  void to_user(std::string_view, std::string_view, const nlohmann::json&) override {}
};

}  // namespace murvane::service::servers
