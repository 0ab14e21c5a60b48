#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace murvane::service::rest {

// A token bucket: `burst` requests at once, refilled at `per_minute` a
// minute. A zero `per_minute` turns the limit off.
struct RateLimit {
  double burst = 10;
  double per_minute = 30;
};

// Token buckets keyed by text ("auth:127.0.0.1", "user:<id>"). Thread-safe.
// Buckets that have refilled completely are dropped, so memory stays bounded
// by the keys active within one refill period.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one token from `key`'s bucket; nothing when allowed, otherwise the
  // whole seconds (at least 1) until a token is available.
  std::optional<int> take(std::string_view key, const RateLimit& limit);
  std::optional<int> take_at(std::string_view key, const RateLimit& limit, Clock::time_point now);

  // As `take`, throwing http::ApiError 429 `common.rate_limited` with
  // metadata `retryAfterSeconds` (and a Retry-After-style message).
  void enforce(std::string_view key, const RateLimit& limit);

  std::size_t bucket_count() const;

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point updated;
    Clock::time_point full_at;  // when the bucket will have refilled completely
  };
  void sweep(Clock::time_point now);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_sweep_{};
};

}  // namespace murvane::service::rest
