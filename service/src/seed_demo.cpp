#include "seed_demo.hpp"

#include "log.hpp"

namespace murvane::service {

void seed_demo(db::Database&) {
  // The schema holds only service settings so far; there are no users or
  // servers to create yet, and inventing placeholder rows would only have to
  // be migrated away later.
  log_line("seed-demo: the demo world has no tables yet beyond service settings; nothing added");
}

}  // namespace murvane::service
