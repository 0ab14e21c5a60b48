#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "murvane/command_router.hpp"

class QLocalServer;
class QLockFile;

namespace murvane {

class HostBridge;
class MainWindow;

// The murvane: link scheme. One instance runs per user and data folder: a
// later start hands its links to the running instance over a user-only local
// socket and ends; the running instance passes them to the client and shows
// its window.
class DeepLinkService : public QObject {
  Q_OBJECT

 public:
  DeepLinkService(std::vector<std::string> start_links, QObject* parent);
  ~DeepLinkService() override;

  enum class Claim { Primary, HandedOver, Failed };
  // Becomes the running instance, or hands the start links to the one that
  // already runs.
  Claim claim();

  // Registers this executable as the handler of murvane: links with the
  // desktop. Failures are logged; the application runs on without it.
  void register_scheme_handler();

  // deep_link_get_current; later links go to the page as deep-link://new-url.
  void add_commands(CommandRouter& router);
  void attach(HostBridge& bridge, MainWindow& window);

 private:
  void accept_connections();

  std::vector<std::string> start_links_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  HostBridge* bridge_ = nullptr;
  MainWindow* window_ = nullptr;
};

}  // namespace murvane
