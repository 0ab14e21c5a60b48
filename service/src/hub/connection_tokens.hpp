#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::hub {

// Connection tokens handed out by negotiate and redeemed, once, by the
// WebSocket that follows. A token is bound to the user who negotiated; it
// expires when unused for a while.
class ConnectionTokens {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionTokens(std::chrono::seconds lifetime = std::chrono::seconds(60),
                            std::size_t max_pending_per_user = 32, std::size_t max_pending = 20000);

  struct Issued {
    std::string connection_id;
    std::string connection_token;
  };
  // `legacy`: negotiate version 0, whose clients connect with the connection
  // id itself (there is no separate token).
  Issued issue(std::string_view user_id, bool legacy = false);
  Issued issue_at(std::string_view user_id, bool legacy, Clock::time_point now);

  struct Pending {
    std::string connection_id;
    std::string user_id;
  };
  struct Redemption {
    enum class Status {
      unknown,     // never issued, already used or expired
      other_user,  // issued to someone else; left for its owner
      redeemed,    // spent now: `pending` is the connection to open
    };
    Status status = Status::unknown;
    Pending pending;
  };
  // Spends the token of `user_id` and returns its pending connection. A token
  // that belongs to another user stays as it was.
  Redemption redeem(std::string_view token, std::string_view user_id);
  Redemption redeem_at(std::string_view token, std::string_view user_id, Clock::time_point now);

  std::size_t pending() const;

 private:
  struct Entry {
    Pending pending;
    Clock::time_point expires;
    Clock::time_point issued;
  };
  void prune_locked(Clock::time_point now);

  std::chrono::seconds lifetime_;
  std::size_t max_per_user_;
  std::size_t max_pending_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// Random text of `bytes` random bytes, base64url without padding.
std::string random_token(std::size_t bytes);

}  // namespace murvane::service::hub
