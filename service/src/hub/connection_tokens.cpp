/*
 * Keeps the table of pending hub connections between negotiate and connect. issue adds an entry
 * keyed by its token, redeem spends it once for the same user, and all table access runs under one
 * mutex. Expired entries are pruned on every issue, and a redeem that meets one drops it.
 */
#include "hub/connection_tokens.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "auth/access_token.hpp"

namespace murvane::service::hub {

std::string random_token(std::size_t bytes) {
  // sodium_init runs once, on the first call; if it failed, every call throws instead of producing
  // a token.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("random source unavailable");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  return auth::base64url(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

ConnectionTokens::ConnectionTokens(std::chrono::seconds lifetime, std::size_t max_pending_per_user,
                                   std::size_t max_pending)
    : lifetime_(lifetime), max_per_user_(max_pending_per_user), max_pending_(max_pending) {}

ConnectionTokens::Issued ConnectionTokens::issue(std::string_view user_id, bool legacy) {
  return issue_at(user_id, legacy, Clock::now());
}

ConnectionTokens::Issued ConnectionTokens::issue_at(std::string_view user_id, bool legacy,
                                                    Clock::time_point now) {
  Issued issued{random_token(16), {}};
  // Legacy clients connect with the id itself, so the id doubles as the table key.
  issued.connection_token = legacy ? issued.connection_id : random_token(32);

  std::lock_guard lock(mutex_);
  prune_locked(now);
  // A client that negotiates again and again without connecting only ever
  // holds its newest few tokens, and the whole table stays bounded.
  std::size_t of_user = 0;
  auto oldest_of_user = entries_.end();
  auto oldest = entries_.end();
  // One pass finds both the oldest entry overall and this user's oldest entry, by issue time.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (oldest == entries_.end() || it->second.issued < oldest->second.issued) oldest = it;
    if (it->second.pending.user_id != user_id) continue;
    ++of_user;
    if (oldest_of_user == entries_.end() || it->second.issued < oldest_of_user->second.issued) {
      oldest_of_user = it;
    }
  }
  // At most one entry is evicted per issue, and the user cap is tried first. With the default 32,
  // a user's 33rd token drops that user's oldest, keeping them at 32 and the table size unchanged.
  if (of_user >= max_per_user_ && oldest_of_user != entries_.end()) {
    entries_.erase(oldest_of_user);
  } else if (entries_.size() >= max_pending_ && oldest != entries_.end()) {
    entries_.erase(oldest);
  }
  entries_[issued.connection_token] =
      Entry{Pending{issued.connection_id, std::string(user_id)}, now + lifetime_, now};
  return issued;
}

ConnectionTokens::Redemption ConnectionTokens::redeem(std::string_view token,
                                                      std::string_view user_id) {
  return redeem_at(token, user_id, Clock::now());
}

ConnectionTokens::Redemption ConnectionTokens::redeem_at(std::string_view token,
                                                         std::string_view user_id,
                                                         Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(token);
  // A token not in the table gives the default status, unknown.
  if (it == entries_.end()) return {};
  if (now >= it->second.expires) {
    entries_.erase(it);
    return {};
  }
  // A mismatched user leaves the entry in place, so its owner can still redeem it.
  if (it->second.pending.user_id != user_id) return {Redemption::Status::other_user, {}};
  // The pending connection is moved out before erase destroys the entry.
  Redemption redeemed{Redemption::Status::redeemed, std::move(it->second.pending)};
  entries_.erase(it);
  return redeemed;
}

// Includes entries that have expired but have not yet been pruned.
std::size_t ConnectionTokens::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The caller must hold mutex_.
void ConnectionTokens::prune_locked(Clock::time_point now) {
  std::erase_if(entries_, [now](const auto& entry) { return now >= entry.second.expires; });
}

}  // namespace murvane::service::hub
