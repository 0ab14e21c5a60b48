/*
 * Small helpers for server code: UUID checks handed on to the rest layer, a strict parser for UTC
 * ISO timestamps, and random invite codes drawn from libsodium, which is set up on first use.
 */
#include "servers/ids.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "http/api_error.hpp"
#include "rest/ids.hpp"

namespace murvane::service::servers {

bool is_uuid(std::string_view text) { return rest::is_uuid(text); }

namespace {
void ensure_sodium() {
  // The function-local static makes sodium_init run once, thread-safely under C++ rules, before
  // any random bytes are drawn.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}
}  // namespace

void require_uuid(std::string_view text, std::string_view field) {
  rest::require_uuid(text, field);
}

namespace {
constexpr int kLatestYear = 2200;
}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  const std::string s(text);
  int consumed = 0;
  // %n must report 19 characters, so every field needs its full width: "2024-1-02T03:04:05Z" stops
  // at 18 and is rejected.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    int digits = 0;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
      // Only the first three fraction digits count, and fewer are padded: ".5" becomes 500 ms,
      // ".123456" becomes 123 ms.
      if (digits < 3) millis = millis * 10 + (rest.front() - '0');
      ++digits;
      rest.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    for (int d = digits; d < 3; ++d) millis *= 10;
  }
  // Only a literal Z may follow, so offsets such as +01:00 are refused.
  if (rest != "Z") return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  // The clock counts nanoseconds in 64 bits, which ends in the year 2262.
  if (year < 1 || year > kLatestYear) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, where mktime would use the local time zone.
  const std::time_t seconds = timegm(&tm);
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

std::string random_code(std::size_t length) {
  ensure_sodium();
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    // randombytes_uniform draws evenly from the 36 letters and digits; subtracting one from the
    // size leaves out the closing NUL.
    out.push_back(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
  }
  return out;
}

}  // namespace murvane::service::servers
