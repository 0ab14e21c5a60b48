#include "service_app.hpp"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "data_dir.hpp"
#include "db/migrations.hpp"
#include "http/api_error.hpp"
#include "http/http_server.hpp"
#include "log.hpp"
#include "seed_demo.hpp"
#include "web/static_files.hpp"

namespace murvane::service {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace bhttp = http::bhttp;

const char* service_version() { return MURVANE_SERVICE_VERSION; }

std::unique_ptr<ServiceState> open_service_state(const fs::path& data_dir,
                                                 const fs::path& web_root) {
  if (auto problem = prepare_data_dir(data_dir)) throw StartupError(*problem);
  try {
    auto database = db::Database::open(data_dir / "murvane.db");
    const int applied = db::apply_migrations(database, db::service_migrations());
    if (applied > 0) log_line("database: applied " + std::to_string(applied) + " migration(s)");
    auto root = std::make_shared<const web::WebRoot>(web_root);
    if (!root->root()) {
      log_line("web root '" + web_root.string() + "' not found; serving the API only");
    }
    return std::make_unique<ServiceState>(ServiceState{std::move(database), std::move(root)});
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
  router.set_fallback(web::make_static_files_handler(state.web_root));
  return router;
}

namespace {

tcp::endpoint resolve_listen_address(net::io_context& io, const ListenAddress& address) {
  boost::system::error_code ec;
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

int run_service(const CliOptions& options, std::ostream& out) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    auto state = open_service_state(options.data_dir, options.web_root);
    if (options.seed_demo) seed_demo(state->database);

    net::io_context io;
    http::HttpServer server(io, http::ServerConfig{}, build_router(*state));
    tcp::endpoint bound;
    const tcp::endpoint wanted = resolve_listen_address(io, options.listen);
    try {
      bound = server.listen(wanted);
    } catch (const boost::system::system_error& error) {
      throw StartupError("cannot listen on " + options.listen.host + ":" +
                         std::to_string(options.listen.port) + ": " + error.code().message());
    }

    net::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      log_line("stopping");
      server.close();
      io.stop();
    });

    const bool v6 = options.listen.host.find(':') != std::string::npos;
    out << "murvane-service listening on http://" << (v6 ? "[" : "") << options.listen.host
        << (v6 ? "]" : "") << ':' << bound.port() << std::endl;

    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&io] { io.run(); });
    io.run();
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
