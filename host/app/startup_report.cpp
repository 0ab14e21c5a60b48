/*
 * Polls the page for its start-up timing marks and, once the first-frame mark exists, turns them
 * into a breakdown measured from process start and logs it. Each poll is one asynchronous script
 * run, and an empty result schedules the next one.
 */
#include "startup_report.hpp"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include "murvane/log.hpp"
#include "murvane/process_clock.hpp"
#include "murvane/startup_breakdown.hpp"

namespace murvane {
namespace {

// The page's time origin, when its document and the files loaded before the
// entry script ran arrived, and the client's start-up marks; empty until the
// first frame is marked.
constexpr char kPageTimings[] = R"JS((function () {
  var timings = {};
  performance.getEntriesByType('mark').forEach(function (mark) {
    if (mark.name.indexOf('murvane:') === 0) timings[mark.name.slice(8)] = mark.startTime;
  });
  if (timings['first-frame'] === undefined) return '';
  var navigation = performance.getEntriesByType('navigation')[0];
  var documentEnd = navigation ? navigation.responseEnd : 0;
  var assetsEnd = documentEnd;
  performance.getEntriesByType('resource').forEach(function (entry) {
    if (entry.responseEnd < timings.entry) assetsEnd = Math.max(assetsEnd, entry.responseEnd);
  });
  timings.timeOrigin = performance.timeOrigin;
  timings.documentEnd = documentEnd;
  timings.assetsEnd = assetsEnd;
  return JSON.stringify(timings);
})())JS";

// At most 200 script runs with 50 ms between them, which is a little under ten seconds of waiting
// plus each run's own time.
constexpr int kPollMs = 50;
constexpr int kMaxPolls = 200;

void poll(QPointer<QWebEnginePage> page, int polls_left) {
  // The QPointer becomes null when the page is destroyed, and that ends the polling.
  if (!page || polls_left <= 0) return;
  page->runJavaScript(kPageTimings, [page, polls_left](const QVariant& result) {
    const std::string timings = result.toString().toStdString();
    if (timings.empty()) {
      QTimer::singleShot(kPollMs, page, [page, polls_left] { poll(page, polls_left - 1); });
      return;
    }
    // Without the process age there is no start point to measure from, so nothing is logged.
    const auto age = process_age_ms();
    if (!age) return;
    // The process start in epoch milliseconds, on the same scale as performance.timeOrigin; for
    // example, now 10,000 and age 800 give 9,200.
    const double process_start = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - *age;
    if (const auto stages = startup_breakdown(timings, process_start)) {
      log_line("start-up breakdown: " + format_startup_breakdown(*stages));
    }
  });
}

}  // namespace

void report_startup_breakdown(QWebEnginePage* page) { poll(page, kMaxPolls); }

}  // namespace murvane
