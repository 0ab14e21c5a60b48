#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cli_options.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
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
};

// Prepares the data directory, opens `murvane.db` in it and brings its schema
// up to date. Throws StartupError.
std::unique_ptr<ServiceState> open_service_state(const std::filesystem::path& data_dir,
                                                 const std::filesystem::path& web_root);

// All routes of the service: the REST API under /api and the web client as
// the fallback.
http::Router build_router(ServiceState& state);

const char* service_version();

// Runs the service until SIGINT or SIGTERM. Prints the listening line to
// `out`; returns the process exit code.
int run_service(const CliOptions& options, std::ostream& out);

}  // namespace murvane::service
