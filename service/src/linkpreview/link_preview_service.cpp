/*
 * Turns a submitted web address into a preview for the POST /api/link-previews/resolve route.
 * resolve validates the address, answers from a bounded, time-limited cache when it can, and caps
 * the number of concurrent fetches. It then hands the address to fetcher_ and passes an HTML body
 * to preview_from_html, which decodes it and picks the display fields. Results are stored through
 * remember, and cached reads and writes are serialized by cache_mutex_.
 */
#include "linkpreview/link_preview_service.hpp"

#include "http/api_error.hpp"
#include "linkpreview/html_head.hpp"
#include "log.hpp"
#include "rest/json_body.hpp"

namespace murvane::service::linkpreview {

namespace {

namespace bhttp = http::bhttp;

nlohmann::json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The first candidate that has text left after cleaning.
std::optional<std::string> first_text(std::initializer_list<const std::optional<std::string>*> list,
                                      std::size_t max_chars) {
  // Candidates are tried in the order given. One that cleans to nothing, such as only white space,
  // falls through to the next.
  for (const auto* candidate : list) {
    if (!*candidate) continue;
    if (auto text = clean_text(**candidate, max_chars)) return text;
  }
  return std::nullopt;
}

// Leaves only what a log line may show of an address: no path or query,
// which can carry tokens.
std::string host_of(const WebAddress& address) {
  return address.scheme + "://" + address.authority();
}

}  // namespace

nlohmann::json to_json(const LinkPreview& preview) {
  return {{"url", preview.url},
          {"title", optional_text(preview.title)},
          {"description", optional_text(preview.description)},
          {"siteName", optional_text(preview.site_name)},
          {"imageUrl", optional_text(preview.image_url)}};
}

std::optional<LinkPreview> preview_from_html(std::string url, const WebAddress& page,
                                             std::string_view html, std::string_view content_type) {
  // The Content-Type charset wins. Otherwise the raw bytes are scanned once only to find a
  // declared charset, with UTF-8 assumed when there is none. The converted text is then scanned
  // again for the actual fields.
  std::string charset = charset_of_content_type(content_type);
  if (charset.empty()) charset = scan_html_head(html).declared_charset.value_or("utf-8");
  const std::string text = to_utf8(html, charset);
  const PageMetadata meta = scan_html_head(text);

  WebAddress base = page;
  if (meta.base_href) {
    // A base href that does not resolve is ignored, and relative images then resolve against the
    // page address.
    if (auto declared = resolve_reference(page, *meta.base_href)) base = std::move(*declared);
  }

  LinkPreview preview;
  preview.url = std::move(url);
  preview.title = first_text({&meta.og_title, &meta.twitter_title, &meta.title}, kMaxTitleChars);
  preview.description =
      first_text({&meta.og_description, &meta.twitter_description, &meta.meta_description},
                 kMaxDescriptionChars);
  preview.site_name = first_text({&meta.og_site_name}, kMaxSiteNameChars);
  // The first image that resolves and fits in kMaxImageUrlBytes is used, so an over-long og:image
  // falls back to twitter:image.
  for (const auto* candidate : {&meta.og_image, &meta.twitter_image}) {
    if (!*candidate) continue;
    const auto image = resolve_reference(base, **candidate);
    if (!image) continue;
    std::string address = image->to_string();
    if (address.size() > kMaxImageUrlBytes) continue;
    preview.image_url = std::move(address);
    break;
  }
  // A site name alone does not make a preview.
  if (!preview.title && !preview.description && !preview.image_url) return std::nullopt;
  return preview;
}

// fetcher_ is built from settings_, not from the moved-from parameter, which relies on settings_
// being initialized first.
LinkPreviewResolver::LinkPreviewResolver(LinkPreviewSettings settings, HostResolver dns)
    : settings_(std::move(settings)),
      fetcher_(AddressPolicy(settings_.allowed_ranges), settings_.limits, std::move(dns),
               settings_.extra_ca_file) {}

std::optional<LinkPreview> LinkPreviewResolver::resolve(std::string_view input) {
  const std::string url(rest::trim(input));
  const auto address = parse_web_address(url);
  if (!address) {
    throw http::ApiError(bhttp::status::bad_request, kPreviewInvalid,
                         "Only absolute http and https addresses can be previewed.");
  }
  // A cached empty result is returned as well, so it answers without a fetch.
  if (auto hit = cached(url)) return *hit;

  // Each fetch holds the request's thread; past the limit there is no preview
  // rather than a queue of blocked threads.
  if (in_flight_.fetch_add(1) >= settings_.max_concurrent_fetches) {
    // fetch_add returned the count from before this request, so the increment is undone when that
    // count had already reached the limit.
    in_flight_.fetch_sub(1);
    return std::nullopt;
  }
  FetchResult fetched;
  // The counter is released on every path, including an exception from the fetch.
  try {
    fetched = fetcher_.fetch(*address);
  } catch (...) {
    in_flight_.fetch_sub(1);
    throw;
  }
  in_flight_.fetch_sub(1);

  switch (fetched.outcome) {
    case FetchResult::Outcome::refused:
      log_line("link preview: refused " + host_of(*address) + ": " + fetched.detail);
      // Only a refusal of the submitted address itself is reported to the caller. A refusal
      // reached through redirects just yields no preview.
      if (fetched.redirects == 0) {
        throw http::ApiError(bhttp::status::unprocessable_entity, kPreviewForbidden,
                             "This address cannot be previewed.");
      }
      return std::nullopt;
    case FetchResult::Outcome::failed:
      // Failures are not cached, so a later request fetches again.
      log_line("link preview: no page from " + host_of(*address) + ": " + fetched.detail);
      return std::nullopt;
    case FetchResult::Outcome::not_html:
      // A non-HTML answer is cached as no preview.
      remember(url, std::nullopt);
      return std::nullopt;
    case FetchResult::Outcome::html:
      break;
  }
  // Relative references resolve against the final address after redirects, when the fetcher
  // reports one.
  auto preview = preview_from_html(url, fetched.final_address.value_or(*address), fetched.body,
                                   fetched.content_type);
  remember(url, preview);
  return preview;
}

// The outer optional says whether the key was found, the inner one whether it had a preview. An
// expired entry is removed here. A hit does not move the entry, so eviction follows the order in
// which entries were remembered.
std::optional<std::optional<LinkPreview>> LinkPreviewResolver::cached(const std::string& key) {
  const std::lock_guard lock(cache_mutex_);
  const auto it = cache_.find(key);
  if (it == cache_.end()) return std::nullopt;
  if (it->second.expires <= Clock::now()) {
    cache_order_.erase(it->second.order);
    cache_.erase(it);
    return std::nullopt;
  }
  return it->second.preview;
}

void LinkPreviewResolver::remember(const std::string& key,
                                   const std::optional<LinkPreview>& preview) {
  // A capacity of zero disables caching.
  if (settings_.cache_entries == 0) return;
  const std::lock_guard lock(cache_mutex_);
  if (const auto it = cache_.find(key); it != cache_.end()) {
    cache_order_.erase(it->second.order);
    cache_.erase(it);
  }
  // Any entry for the same key is removed first. The oldest entries are then dropped from the back
  // until there is room for one more.
  while (cache_.size() >= settings_.cache_entries && !cache_order_.empty()) {
    cache_.erase(cache_order_.back());
    cache_order_.pop_back();
  }
  cache_order_.push_front(key);
  cache_.emplace(key,
                 CacheEntry{preview, Clock::now() + settings_.cache_ttl, cache_order_.begin()});
}

void add_link_preview_routes(http::Router& router, LinkPreviewResolver& resolver,
                             const rest::AuthGuard& guard, rest::RateLimiter& limiter) {
  router.add(
      bhttp::verb::post, "/api/link-previews/resolve",
      [&resolver, &guard, &limiter](const http::RequestContext& ctx) -> http::Response {
        // The caller is authenticated before the body is parsed, and the per-user rate limit
        // applies before any fetch.
        const auto who = guard.authenticate(ctx.request);
        const auto body = rest::JsonBody::parse(ctx.request);
        const std::string url = body.required_text("url", rest::TextRule{.max_chars = 2048});
        limiter.enforce("link-preview:" + who.user_id, resolver.settings().per_user);
        const auto preview = resolver.resolve(url);
        return http::json_response(bhttp::status::ok,
                                   preview ? to_json(*preview) : nlohmann::json(nullptr));
      },
      http::RouteOptions{.max_body_bytes = 16 * 1024});
}

}  // namespace murvane::service::linkpreview
