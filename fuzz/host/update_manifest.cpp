// Release manifests as the updater downloads them from the update endpoint,
// and the semantic versions in them. Input: the manifest body.

#include "murvane/update_manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.hpp"

namespace {

const std::vector<std::string> kTargets = {"linux-x86_64-appimage", "linux-x86_64"};

void check_version(std::string_view text) {
  try {
    const auto version = murvane::parse_semantic_version(text);
    // Only the canonical form is accepted, so it prints back unchanged and
    // reads back as the same version.
    FUZZ_CHECK(version.text() == text);
    FUZZ_CHECK(murvane::parse_semantic_version(version.text()) == version);
    FUZZ_CHECK((version <=> version) == 0);
  } catch (const murvane::UpdateError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = murvane::fuzz::as_text(data, size);
  check_version(text);

  const auto current = murvane::parse_semantic_version("0.1.7");
  try {
    const auto release = murvane::parse_update_manifest(text, kTargets);
    FUZZ_CHECK(release.target_key.empty() || release.target_key == kTargets[0] ||
               release.target_key == kTargets[1]);
    std::string scheme = release.url.substr(0, release.url.find("://"));
    for (auto& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    FUZZ_CHECK(scheme == "http" || scheme == "https");
    FUZZ_CHECK(murvane::parse_semantic_version(release.version.text()) == release.version);
    const auto info = murvane::app_update_info(release, current);
    FUZZ_CHECK(info.size() == 4);
    FUZZ_CHECK(info.dump().size() > 0);

    // Whether it counts depends on the version alone.
    const auto newer = murvane::evaluate_update_response(200, text, kTargets, current);
    FUZZ_CHECK(newer.has_value() == (release.version > current));
  } catch (const murvane::UpdateError&) {
    // Any manifest the parser refuses, the response check refuses as well.
    bool refused = false;
    try {
      murvane::evaluate_update_response(200, text, kTargets, current);
    } catch (const murvane::UpdateError&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  }
  return 0;
}
