/*
 * Classifies addresses as allowed, unparsable or wrong-scheme, maps a verdict and a use to a
 * rejection text, recognises https local development hosts, and turns HTTP statuses into upload
 * error texts.
 */
#include "murvane/transfer/url_policy.h"

#include <array>

namespace murvane::transfer {

UrlCheck check_web_url(std::string_view text) {
  std::optional<url::Url> parsed = url::parse(text);
  if (!parsed) return {UrlVerdict::kUnparsable, std::nullopt};
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") {
    // The parsed address is kept even when the scheme is refused.
    return {UrlVerdict::kSchemeNotAllowed, std::move(parsed)};
  }
  return {UrlVerdict::kAllowed, std::move(parsed)};
}

std::string_view rejection_text(UrlUse use, UrlVerdict verdict) {
  // An allowed verdict has no text; callers get an empty view.
  if (verdict == UrlVerdict::kAllowed) return {};
  const bool unparsable = verdict == UrlVerdict::kUnparsable;
  switch (use) {
    case UrlUse::kUpload:
      return unparsable ? "Geçersiz yükleme bağlantısı."
                        : "Yalnızca http veya https yükleme bağlantıları desteklenir.";
    case UrlUse::kDownload:
      return unparsable ? "Geçersiz dosya bağlantısı."
                        : "Yalnızca http veya https dosyaları indirilebilir.";
    case UrlUse::kOpenExternal:
      return unparsable ? "Geçersiz bağlantı."
                        : "Yalnızca http veya https bağlantıları açılabilir.";
  }
  return {};
}

bool is_local_development_https(const url::Url& address) {
  static constexpr std::array<std::string_view, 5> kLocalHosts = {
      "localhost", "127.0.0.1", "[::1]", "host.docker.internal", "host.containers.internal"};
  // http to a local host gives false; the host must equal one listed entry exactly, with IPv6 in
  // brackets.
  if (address.scheme() != "https") return false;
  for (std::string_view host : kLocalHosts) {
    if (address.hostname() == host) return true;
  }
  return false;
}

bool is_success_status(int status) { return status >= 200 && status <= 299; }

std::optional<std::string> upload_status_error(int status) {
  if (is_success_status(status)) return std::nullopt;
  if (status == 413) return "Dosya boyutu izin verilen sınırı aşıyor.";
  if (status == 404) return "Dosya depolama alanı hazır değil.";
  // Statuses other than 413, 404 and 2xx carry their number, so 500 gives "Dosya yüklenemedi
  // (500).".
  return "Dosya yüklenemedi (" + std::to_string(status) + ").";
}

}  // namespace murvane::transfer
