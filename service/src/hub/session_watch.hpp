#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::hub {

class HubConnection;

// Whether the sign-in session behind a connection may still use the hub.
enum class SessionStanding {
  live,
  ended,   // revoked, expired or gone: the client must sign in again
  banned,  // its user is banned platform-wide
};

// Answers for sessions from wherever sign-ins are kept (the accounts
// tables in the service). Thread-safe.
class SessionDirectory {
 public:
  virtual ~SessionDirectory() = default;
  // One standing for each id, in order.
  virtual std::vector<SessionStanding> standings(
      std::span<const std::string> session_ids) const = 0;
};

// The sessions that open hub connections belong to. Sign-in sessions end in
// two ways: through this service (revoking one or all others, a reused
// refresh token), which names them at once through `end_sessions`, and
// behind its back (a platform ban or a revocation written to the database by
// another program), which the periodic check finds. Either way every
// connection of the session is closed without an invitation to reconnect.
// Thread-safe.
class SessionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Without a directory sessions end only through `end_sessions`.
  SessionWatch(std::shared_ptr<const SessionDirectory> directory,
               std::chrono::milliseconds check_interval);

  void add(const std::string& connection_id, const std::string& session_id,
           std::weak_ptr<HubConnection> connection);
  void remove(std::string_view connection_id);

  // Closes every connection of these sessions; returns how many were told.
  std::size_t end_sessions(std::span<const std::string> session_ids, SessionStanding why);

  // The standing of one session now; `live` without a directory.
  SessionStanding standing_of(const std::string& session_id) const;

  // Checks every watched session once the interval has passed since the
  // last check. Connection timers call it; one of them does the work.
  void check_if_due(Clock::time_point now);
  // When the next check is due; `max()` when there is nothing to check with.
  Clock::time_point next_check() const;

  std::size_t connection_count() const;

 private:
  struct Entry {
    std::string session_id;
    std::weak_ptr<HubConnection> connection;
  };

  void check_all();

  std::shared_ptr<const SessionDirectory> directory_;
  std::chrono::milliseconds interval_;
  std::atomic<Clock::rep> next_check_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> connections_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> sessions_;
};

}  // namespace murvane::service::hub
