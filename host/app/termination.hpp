#pragma once

class QObject;

namespace murvane {

// Turns SIGTERM and SIGINT into an orderly quit of the event loop, so the web
// view's storage is written out before the process ends.
void quit_on_termination_signals(QObject* parent);

}  // namespace murvane
