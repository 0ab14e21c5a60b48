#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/router.hpp"
#include "linkpreview/address_policy.hpp"
#include "linkpreview/page_fetcher.hpp"
#include "rest/auth_guard.hpp"
#include "rest/rate_limiter.hpp"

namespace murvane::service::linkpreview {

// Error codes of the resolve endpoint.
inline constexpr const char* kPreviewInvalid = "messages.link_preview_invalid";
inline constexpr const char* kPreviewForbidden = "messages.link_preview_forbidden";

struct LinkPreviewSettings {
  // Ranges the fetcher may reach although they are not public, on any port.
  // For tests and local development only (--link-preview-allow).
  std::vector<AddressRange> allowed_ranges;
  FetchLimits limits;
  // Resolutions per user; each may fetch a page.
  rest::RateLimit per_user{20, 30};
  // Fetches at the same time, service-wide. A fetch holds a request thread
  // for up to `limits.total_timeout`; beyond this, requests get no preview.
  std::size_t max_concurrent_fetches = 2;
  // Answers (previews and "nothing to preview") kept per address.
  std::size_t cache_entries = 256;
  std::chrono::seconds cache_ttl{600};
  // PEM certificates trusted besides the system store; tests only.
  std::string extra_ca_file;
};

struct LinkPreview {
  std::string url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> site_name;
  std::optional<std::string> image_url;
};

nlohmann::json to_json(const LinkPreview& preview);

// Longest texts kept, in code points.
inline constexpr std::size_t kMaxTitleChars = 300;
inline constexpr std::size_t kMaxDescriptionChars = 1000;
inline constexpr std::size_t kMaxSiteNameChars = 120;
inline constexpr std::size_t kMaxImageUrlBytes = 2048;

// Builds the preview of the HTML page `page` for the address `url` as the
// user gave it: Open Graph tags first, then Twitter cards, then <title> and
// the meta description. Nothing when the page has no title, description or
// image.
std::optional<LinkPreview> preview_from_html(std::string url, const WebAddress& page,
                                             std::string_view html, std::string_view content_type);

// Turns addresses into previews by fetching them under the fetcher's rules.
// Thread-safe.
class LinkPreviewResolver {
 public:
  explicit LinkPreviewResolver(LinkPreviewSettings settings, HostResolver dns = system_resolve);

  // The preview of `url`, or nothing when there is none to be had (fetch
  // failed or timed out, not HTML, nothing to show, too busy). Throws
  // http::ApiError 400 `messages.link_preview_invalid` for anything but an
  // absolute http(s) address and 422 `messages.link_preview_forbidden` when
  // the address leads somewhere not public or to a port not allowed.
  std::optional<LinkPreview> resolve(std::string_view url);

  const LinkPreviewSettings& settings() const { return settings_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct CacheEntry {
    std::optional<LinkPreview> preview;
    Clock::time_point expires;
    std::list<std::string>::iterator order;
  };
  std::optional<std::optional<LinkPreview>> cached(const std::string& key);
  void remember(const std::string& key, const std::optional<LinkPreview>& preview);

  LinkPreviewSettings settings_;
  PageFetcher fetcher_;
  std::atomic<std::size_t> in_flight_{0};
  std::mutex cache_mutex_;
  std::unordered_map<std::string, CacheEntry> cache_;
  std::list<std::string> cache_order_;  // most recently stored first
};

// POST /api/link-previews/resolve {url} → Link preview or null, for signed-in
// users, limited per user.
void add_link_preview_routes(http::Router& router, LinkPreviewResolver& resolver,
                             const rest::AuthGuard& guard, rest::RateLimiter& limiter);

}  // namespace murvane::service::linkpreview
