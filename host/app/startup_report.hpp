#pragma once

class QWebEnginePage;

namespace murvane {

/**
 * Once the client has drawn its first frame, logs where the time since the
 * process started went ("start-up breakdown: …"), from the page's own
 * timings. Gives up quietly when the page never marks its first frame.
 */
void report_startup_breakdown(QWebEnginePage* page);

}  // namespace murvane
