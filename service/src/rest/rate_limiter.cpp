/*
 * Keeps one token bucket per text key in a map guarded by one mutex. take and enforce both go
 * through take_at. take_at refills the bucket for the time since its last update, then either
 * takes a token or computes the wait, and records when the bucket will be full again. sweep runs
 * from take_at at most every 30 seconds and drops buckets whose full time has passed.
 */
#include "rest/rate_limiter.hpp"

#include <algorithm>
#include <cmath>

#include "http/api_error.hpp"

namespace murvane::service::rest {

std::optional<int> RateLimiter::take(std::string_view key, const RateLimit& limit) {
  return take_at(key, limit, Clock::now());
}

std::optional<int> RateLimiter::take_at(std::string_view key, const RateLimit& limit,
                                        Clock::time_point now) {
  // A limit with no positive refill, or with a burst below 1, allows every request and creates no
  // bucket.
  if (limit.per_minute <= 0 || limit.burst < 1) return std::nullopt;
  const double per_second = limit.per_minute / 60.0;
  std::lock_guard lock(mutex_);
  sweep(now);
  auto it = buckets_.find(std::string(key));
  if (it == buckets_.end()) {
    // A new key starts with a full bucket of burst tokens.
    it = buckets_.emplace(std::string(key), Bucket{limit.burst, now, now}).first;
  }
  Bucket& bucket = it->second;
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  if (elapsed > 0) {
    bucket.tokens = std::min(limit.burst, bucket.tokens + elapsed * per_second);
    bucket.updated = now;
  }
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    bucket.full_at =
        now + std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>((limit.burst - bucket.tokens) / per_second));
    return std::nullopt;
  }
  // Example: with 0.25 tokens left at 0.5 a second, a token is 1.5 seconds away, which is answered
  // as 2. The answer is never below 1.
  const double wait = (1 - bucket.tokens) / per_second;
  return std::max(1, static_cast<int>(std::ceil(wait)));
}

void RateLimiter::sweep(Clock::time_point now) {
  // A bucket that has refilled completely is the same as no bucket.
  if (now - last_sweep_ < std::chrono::seconds(30)) return;
  last_sweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) { return entry.second.full_at <= now; });
}

void RateLimiter::enforce(std::string_view key, const RateLimit& limit) {
  if (const auto retry = take(key, limit)) {
    throw http::ApiError(http::bhttp::status::too_many_requests, "common.rate_limited",
                         "Too many requests. Try again in " + std::to_string(*retry) + " seconds.",
                         {{"retryAfterSeconds", *retry}});
  }
}

std::size_t RateLimiter::bucket_count() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace murvane::service::rest
