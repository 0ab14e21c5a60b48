/*
 * Runs the whole application. It first checks the build's service and media origins, builds the
 * content security policy and creates the Qt application, then claims the single instance. Only
 * the running instance goes on. It registers desktop services, sets up the persistent web profile
 * and asset scheme, builds the window, page and bridge, and adds every command to the one router
 * the page reaches through the web channel. After the page load starts, a zero-delay timer builds
 * the tray and shows or hides the window once the event loop runs. Any exception during start-up
 * ends with code 1.
 */
#include "host_application.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <memory>
#include <vector>

#include "app_version.hpp"
#include "asset_scheme.hpp"
#include "autostart_commands.hpp"
#include "bridge.hpp"
#include "build_config.hpp"
#include "deep_links.hpp"
#include "desktop_notifications.hpp"
#include "desktop_services.hpp"
#include "global_shortcuts.hpp"
#include "main_window.hpp"
#include "murvane/command_line.hpp"
#include "murvane/content_security_policy.hpp"
#include "murvane/log.hpp"
#include "murvane/process_clock.hpp"
#include "save_dialog.hpp"
#include "startup_report.hpp"
#include "termination.hpp"
#include "test_control.hpp"
#include "transfer_commands.hpp"
#include "tray.hpp"
#include "updater_commands.hpp"
#include "web_page.hpp"
#include "window_commands.hpp"

namespace murvane {
namespace {

// Milliseconds since the process started, or "?" when process_age_ms gives no value.
std::string since_start() {
  const auto age = process_age_ms();
  return age ? std::to_string(static_cast<long long>(*age)) : std::string("?");
}

// A missing resource throws, and run() turns that into a start-up failure with code 1.
QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("missing resource " + path.toStdString());
  }
  return QString::fromUtf8(file.readAll());
}

QWebEngineScript document_script(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  // Before any script of the page runs, in the page's own world, top frame only.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

// The client's bridge object (window.__MURVANE_HOST__) on top of the web
// channel, and the fetch wrapper for requests to our own origin (the web
// engine's fetch() cannot load custom schemes; XMLHttpRequest can).
void install_page_scripts(QWebEnginePage& page) {
  // Wrapping both scripts in one function keeps their top-level declarations out of the page's
  // global scope.
  const QString bridge = "(function () {\n" + read_resource(":/qtwebchannel/qwebchannel.js") +
                         "\n" + read_resource(":/murvane/web/bridge.js") + "\n})();";
  QString fetch_shim = read_resource(":/murvane/web/fetch-shim.js");
  // The placeholder becomes the app origin as a quoted JavaScript string literal.
  fetch_shim.replace("__MURVANE_APP_ORIGIN__", QString("\"%1\"").arg(build::kAppOrigin));
  page.scripts().insert(document_script("murvane-fetch-shim", fetch_shim));
  page.scripts().insert(document_script("murvane-bridge", bridge));
}

QWebEngineProfile* create_profile(QObject* parent) {
  // A named profile keeps local storage, cookies and caches on disk, so the
  // client's session survives restarts.
  auto* profile = new QWebEngineProfile("murvane", parent);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  profile->setPersistentStoragePath(data + "/webview");
  profile->setCachePath(cache + "/webview");
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  log_line("web view storage: " + profile->persistentStoragePath().toStdString());
  return profile;
}

// Skips argv[0], the program path.
std::vector<std::string> arguments_after_program(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace

int run(int argc, char** argv) {
  log_line(std::string("starting ") + build::kProductName + " " + running_version());
  // An invalid service origin ends start-up before the Qt application exists.
  const auto service = parse_service_origin(build::kServiceOrigin);
  if (!service) {
    log_line(std::string("start-up failed: the service origin is not a valid origin: ") +
             build::kServiceOrigin);
    return 1;
  }
  std::optional<ServiceOrigin> media;
  // An empty media origin means there is no media server; a non-empty one must parse.
  if (build::kMediaOrigin[0] != '\0') {
    media = parse_service_origin(build::kMediaOrigin);
    if (!media) {
      log_line(std::string("start-up failed: the media server origin is not a valid origin: ") +
               build::kMediaOrigin);
      return 1;
    }
  }
  const std::string policy = build_content_security_policy(
      *service, build::kAssetScheme,
      build::kDevelopment ? PolicyMode::Development : PolicyMode::Production, media);

  register_asset_scheme();
  // Qt WebEngine needs shared OpenGL contexts, and this attribute only takes effect when set
  // before the application object is created.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(build::kProductName);
  QApplication::setApplicationVersion(QString::fromStdString(running_version()));
  QApplication::setDesktopFileName(build::kBundleIdentifier);
  // The application keeps running with every window closed, so hiding to the tray does not quit
  // it.
  QApplication::setQuitOnLastWindowClosed(false);
  QIcon icon;
  // A resource file that does not exist adds no size; the warning below is logged only when no
  // size loaded at all.
  for (const char* size : {"32x32", "128x128", "128x128@2x"}) {
    icon.addFile(QString(":/murvane/icons/%1.png").arg(size));
  }
  if (icon.availableSizes().isEmpty()) log_line("warning: the application icon is missing");
  QApplication::setWindowIcon(icon);
  // QApplication has taken its own options out of argv by now.
  const CommandLine command_line = parse_command_line(arguments_after_program(argc, argv));
  for (const auto& line : command_line.ignored) log_line(line);

  try {
    // 1: deep links. A later start hands its links to the running instance
    // and ends here.
    auto* deep_links = new DeepLinkService(command_line.deep_links, &app);
    // HandedOver ends this start with code 0 because its links reached the running instance.
    switch (deep_links->claim()) {
      case DeepLinkService::Claim::HandedOver:
        return 0;
      case DeepLinkService::Claim::Failed:
        log_line("start-up failed: the deep-link service could not be registered");
        return 1;
      case DeepLinkService::Claim::Primary:
        break;
    }
    // A failed registration is only logged; start-up goes on without it.
    deep_links->register_scheme_handler();

    // 2-5: the other desktop services.
    if (!register_desktop_services()) {
      log_line("start-up failed: a desktop service could not be registered");
      return 1;
    }

    QWebEngineProfile* profile = create_profile(&app);
    auto* assets = new AssetSchemeHandler(policy, profile);
    profile->installUrlSchemeHandler(build::kAssetScheme, assets);

    // Development builds load the dev server URL; others load the root of the app origin.
    const QUrl home = build::kDevelopment ? QUrl(build::kDevServerUrl)
                                          : QUrl(QString("%1/").arg(build::kAppOrigin));
    if (build::kDevelopment) {
      log_line("development build: loading the client from " + home.toString().toStdString() +
               "; its server must send this content security policy: " + policy);
    }

    // The window owns the view and the page; it goes before the profile.
    auto* view = new QWebEngineView();
    auto window = std::make_unique<MainWindow>(view);
    auto* page = new WebPage(profile, home, view);
    view->setPage(page);

    // 6: the command handler.
    CommandRouter router;
    auto* bridge = new HostBridge(router, window.get());
    Tray tray(*window, *bridge, &app);
    auto* save_location = new SaveLocationChooser(window.get(), &app);
    add_window_commands(router, *window);
    tray.add_commands(router);
    add_transfer_commands(router, *save_location);
    add_updater_commands(router, *bridge);
    add_autostart_commands(router);
    (new DesktopNotifications(*bridge, *window, &app))->add_commands(router);
    (new GlobalShortcuts(*bridge, &app))->add_commands(router);
    deep_links->add_commands(router);
    deep_links->attach(*bridge, *window);
    // The channel is a child of the page and exposes the bridge to it under the name murvaneHost.
    auto* channel = new QWebChannel(page);
    channel->registerObject("murvaneHost", bridge);
    page->setWebChannel(channel);
    install_page_scripts(*page);
    forward_window_events(*window, *bridge);
    log_line("command handler installed");

    // The flag lives on run()'s stack for the whole event loop, so the lambda may hold it by
    // reference. It makes the start-up report run only once even when the page loads again.
    bool reported_ready = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&reported_ready, page](bool ok) {
      if (!ok) {
        log_line("page failed to load: " + page->url().toString().toStdString());
        return;
      }
      // Later successful loads, such as reloads, are not reported again.
      if (reported_ready) return;
      reported_ready = true;
      log_line("page ready in " + since_start() + " ms");
      report_startup_breakdown(page);
    });
    page->load(home);

    // 7: the setup step, once the event loop runs; the window-event handler
    // is the main window's close handler (close hides, or minimises where
    // there is no tray).
    TestControl::start_if_requested(tray, *save_location, *window, &app);
    // Runs on the first turn of the event loop. The by-reference captures stay valid because run()
    // stays inside exec() until the loop ends.
    QTimer::singleShot(0, &app, [&] {
      try {
        tray.setup();
      } catch (const std::exception& e) {
        log_line(std::string("start-up failed: the tray could not be built: ") + e.what());
        // exit(1) makes exec() return 1 once control goes back to the loop.
        QApplication::exit(1);
        return;
      }
      // Closing hides the window only when the tray has an icon that can bring it back.
      window->set_close_hides(tray.has_icon());
      if (command_line.start_hidden) {
        log_line("window hidden: started with --hidden");
      } else {
        window->show_main_window("start-up");
      }
    });

    // 8: the event loop.
    quit_on_termination_signals(&app);
    log_line("event loop starting after " + since_start() + " ms");
    // Blocks until the application quits, from the tray, a termination signal or a failed setup
    // step.
    const int code = QApplication::exec();
    log_line("exiting with code " + std::to_string(code));
    return code;
  } catch (const std::exception& e) {
    log_line(std::string("start-up failed: ") + e.what());
    return 1;
  }
}

}  // namespace murvane
