#pragma once

namespace murvane {

// The whole start-up; returns the exit code when the application ends.
int run(int argc, char** argv);

}  // namespace murvane
