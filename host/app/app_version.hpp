#pragma once

#include <string>

namespace murvane {

// The running program's version: the one stamped into the executable by the
// release script, else the compiled one.
std::string running_version();

}  // namespace murvane
