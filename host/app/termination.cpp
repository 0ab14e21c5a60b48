/*
 * Routes SIGTERM and SIGINT through a socket pair into the Qt event loop. The handler writes the
 * signal number as one byte, and a socket notifier reads it and asks the application to exit with
 * code 0.
 */
#include "termination.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

#include "murvane/log.hpp"

namespace murvane {
namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
  const char byte = static_cast<char>(number);
  // Only async-signal-safe calls here; the event loop does the rest.
  [[maybe_unused]] const auto written = ::write(signal_pipe[0], &byte, 1);
}

}  // namespace

void quit_on_termination_signals(QObject* parent) {
  // If the pair cannot be made, no handler is installed and both signals keep their default
  // action.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) {
    log_line("warning: termination signals will end the process without saving");
    return;
  }
  auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [notifier] {
    char byte = 0;
    if (::read(signal_pipe[1], &byte, 1) == 1) {
      log_line("quitting: signal " + std::to_string(static_cast<int>(byte)));
    }
    // After the first signal the notifier stops reacting, so a second signal cannot start another
    // exit.
    notifier->setEnabled(false);
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls are resumed instead of failing.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace murvane
