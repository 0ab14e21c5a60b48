#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "murvane/log.hpp"

namespace murvane {

// Runs `work` on a pool thread and hands its result to `done` on the event
// loop's thread. A task that throws gives `done` an empty result, so every
// command still settles. Blocking steps (file writes, process starts) go
// through here so the event loop never waits on them.
template <typename Work, typename Done>
void run_on_worker(Work work, Done done) {
  using Result = std::invoke_result_t<Work&>;
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
    std::optional<Result> result;
    try {
      result.emplace(work());
    } catch (const std::exception& e) {
      log_line(std::string("worker task failed: ") + e.what());
    } catch (...) {
      log_line("worker task failed");
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
  });
}

}  // namespace murvane
