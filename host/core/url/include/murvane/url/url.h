// Web address parsing and serialisation following the WHATWG URL Standard.
//
// Input is UTF-8; byte sequences that are not valid UTF-8 are read as U+FFFD,
// the way a browser turns a string into a USVString before parsing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::url {

enum class HostKind : std::uint8_t {
  kNone,    // no host at all (e.g. "mailto:x")
  kEmpty,   // the empty host (e.g. "file:///tmp")
  kDomain,  // an ASCII domain after IDNA processing
  kIpv4,
  kIpv6,    // serialised in brackets
  kOpaque,  // host of a non-special scheme, percent-encoded as given
};

class Url {
 public:
  // The full serialisation (the "href").
  std::string href() const;
  // Serialisation without the fragment.
  std::string href_without_fragment() const;

  // The origin serialised as text; "null" for opaque origins.
  std::string origin() const;

  std::string_view scheme() const { return scheme_; }
  std::string protocol() const { return scheme_ + ':'; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  // Host with port when there is one; empty when there is no host.
  std::string host() const;
  // Host without port; an IPv6 address stands in brackets.
  std::string_view hostname() const { return host_; }
  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::kNone; }
  // The port as text; empty for no port or the scheme's default port.
  std::string port() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string_view pathname() const { return path_; }
  bool has_opaque_path() const { return opaque_path_; }
  // "?query" or empty when the query is null or empty.
  std::string search() const;
  // "#fragment" or empty when the fragment is null or empty.
  std::string hash() const;
  // The raw query and fragment, distinguishing null from empty.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // http, https, ws, wss, ftp and file.
  bool is_special() const { return special_; }

  friend bool operator==(const Url& a, const Url& b) = default;

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;  // serialised host; meaningful unless host_kind_ is kNone
  std::string path_;  // opaque path, or each segment preceded by '/'
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::kNone;
  bool opaque_path_ = false;
  bool special_ = false;
};

// Parses `input` against an optional base address. Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Parses `base` first, then `input` against it; nullopt when either fails.
std::optional<Url> parse(std::string_view input, std::string_view base);

// The default port of a special scheme, or nullopt (also for "file").
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special_scheme(std::string_view scheme);

}  // namespace murvane::url
