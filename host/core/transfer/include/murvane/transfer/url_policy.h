// Which web addresses the host's transfer and link commands accept, and the
// fixed texts with which they reject the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "murvane/transfer/messages.h"
#include "murvane/url/url.h"

namespace murvane::transfer {

enum class UrlUse { kUpload, kDownload, kOpenExternal };

enum class UrlVerdict { kAllowed, kUnparsable, kSchemeNotAllowed };

struct UrlCheck {
  UrlVerdict verdict;
  std::optional<url::Url> url;  // set when the text parsed
};

// Parses `text` as an absolute address; only http and https are allowed.
UrlCheck check_web_url(std::string_view text);

// The rejection text for `verdict` in a command doing `use`; empty for kAllowed.
std::string_view rejection_text(UrlUse use, UrlVerdict verdict);

// https addresses whose host is one of the local development hosts
// (localhost, 127.0.0.1, [::1], host.docker.internal, host.containers.internal).
bool is_local_development_https(const url::Url& address);

// The rejection text for an upload answered with `status`; nullopt for 2xx.
std::optional<std::string> upload_status_error(int status);

// Whether a download answered with `status` may be saved.
bool is_success_status(int status);

}  // namespace murvane::transfer
