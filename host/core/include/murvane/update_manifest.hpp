#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "murvane/command_router.hpp"
#include "murvane/minisign.hpp"

namespace murvane {

// The reasons the updater commands give the client (Turkish, like every
// command error of the host). The details go to the log after the prefixes.
namespace updater_text {
inline constexpr std::string_view kConfigInvalid = "Updater yapılandırması okunamadı.";
inline constexpr std::string_view kCheckFailed = "Güncelleme kontrolü yapılamadı.";
inline constexpr std::string_view kCheckTimedOut = "Güncelleme kontrolü zaman aşımına uğradı.";
inline constexpr std::string_view kLookupTimedOut =
    "Güncelleme bilgisi alınırken zaman aşımı oluştu.";
inline constexpr std::string_view kLookupFailed = "Güncelleme bilgisi alınamadı.";
inline constexpr std::string_view kNoNewRelease = "Şu anda yeni bir güncelleme bulunamadı.";
inline constexpr std::string_view kInstallFailed = "Güncelleme indirilemedi veya kurulamadı.";

inline constexpr std::string_view kConfigInvalidLog = "updater configuration invalid: ";
inline constexpr std::string_view kCheckFailedLog = "updater check failed: ";
inline constexpr std::string_view kCheckTimedOutLog = "updater check timed out: ";
inline constexpr std::string_view kLookupTimedOutLog = "updater install lookup timed out: ";
inline constexpr std::string_view kLookupFailedLog = "updater install lookup failed: ";
inline constexpr std::string_view kInstallFailedLog = "updater download/install failed: ";
}  // namespace updater_text

// A manifest, version or updater setting that cannot be used; the message says why.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
  std::string build;                    // after '+'; plays no part in the order

  std::string text() const;
  // Precedence order: pre-releases come before their release, numeric
  // identifiers compare as numbers and before alphanumeric ones.
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }
};

// Throws UpdateError for anything but MAJOR.MINOR.PATCH[-PRE][+BUILD].
SemanticVersion parse_semantic_version(std::string_view text);

// The manifest's platform keys for this program, most specific first:
// `<os>-<arch>-<bundle>` (when the bundle type is known), then `<os>-<arch>`.
std::vector<std::string> update_target_keys(std::string_view os, std::string_view arch,
                                            std::string_view bundle_type);
// The same for the running build (linux and its processor).
std::vector<std::string> current_update_target_keys(std::string_view bundle_type);

// Replaces the endpoint's placeholders {{current_version}}, {{target}},
// {{arch}} and {{bundle_type}}.
std::string expand_update_endpoint(std::string_view endpoint, std::string_view current_version,
                                   std::string_view target, std::string_view arch,
                                   std::string_view bundle_type);

// The configured public key: base64 of the two-line minisign key file.
MinisignPublicKey parse_configured_public_key(std::string_view base64);

struct UpdateRelease {
  SemanticVersion version;
  std::string notes;                    // empty when the manifest has none
  std::optional<std::string> pub_date;  // RFC 3339, as the manifest gives it
  std::string target_key;               // the platform key used, or "" for top-level
  std::string url;                      // the update archive
  MinisignSignature signature;          // of the archive
};

// Reads a release manifest and picks the first of `target_keys` that has both
// an archive address and a signature. Throws UpdateError.
UpdateRelease parse_update_manifest(std::string_view json,
                                    std::span<const std::string> target_keys);

// What a manifest response means: null when there is no newer release (status
// 204, or a version not above `current`). Throws UpdateError for other
// statuses outside 200-299 and for a manifest that cannot be used.
std::optional<UpdateRelease> evaluate_update_response(int status, std::string_view body,
                                                      std::span<const std::string> target_keys,
                                                      const SemanticVersion& current);

// The result of `check_for_app_update` for a newer release.
Json app_update_info(const UpdateRelease& release, const SemanticVersion& current);

}  // namespace murvane
