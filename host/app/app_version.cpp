#include "app_version.hpp"

#include <cstddef>

#include "build_config.hpp"

namespace murvane {
namespace {

constexpr std::size_t kMarkerLength = sizeof("MURVANE-VERSION-SLOT:") - 1;
constexpr std::size_t kSlotSize = 64;

}  // namespace

// The release script rewrites the text after the marker in the built
// executable, so a release gets its version without compiling again.
// `volatile` keeps the compiler from folding the compiled text into its uses.
extern "C" {
[[gnu::used]] volatile const char murvane_version_slot[kSlotSize] =
    "MURVANE-VERSION-SLOT:" MURVANE_BUILD_VERSION_LITERAL;
}

std::string running_version() {
  std::string version;
  for (std::size_t i = kMarkerLength; i < kSlotSize && murvane_version_slot[i] != '\0'; ++i) {
    version.push_back(murvane_version_slot[i]);
  }
  return version.empty() ? std::string(build::kVersion) : version;
}

}  // namespace murvane
