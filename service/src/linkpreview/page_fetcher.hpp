#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linkpreview/address_policy.hpp"
#include "linkpreview/web_address.hpp"

namespace murvane::service::linkpreview {

struct FetchLimits {
  // For establishing one connection (TCP and TLS handshake).
  std::chrono::milliseconds connect_timeout{3000};
  // For the whole fetch: name lookups, redirects and reading included.
  std::chrono::milliseconds total_timeout{5000};
  // Body bytes kept; reading stops there, or earlier after </head>.
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t max_header_bytes = 16 * 1024;
  int max_redirects = 3;
};

// Looks a host name up; an empty list when it has no addresses. Runs on a
// thread of its own so that a slow lookup cannot outlast the fetch.
using HostResolver = std::function<std::vector<net::ip::address>(const std::string& host)>;

// The system resolver (getaddrinfo).
std::vector<net::ip::address> system_resolve(const std::string& host);

struct FetchResult {
  enum class Outcome {
    html,      // a text/html page: `body` holds its start
    not_html,  // answered with another content type
    refused,   // an address (or port) the policy does not permit
    failed,    // no usable answer: lookup, connection, TLS, status, time-out
  };
  Outcome outcome = Outcome::failed;
  // Redirects followed before the outcome; a refusal at 0 concerns the
  // address that was asked for.
  int redirects = 0;
  std::optional<WebAddress> final_address;  // the page that answered
  std::string content_type;
  std::string body;
  std::string detail;  // for the log: why it failed or was refused
};

// Fetches web pages on behalf of users without letting them reach anything
// the policy does not permit. Every host name is looked up once per hop, every
// address it yields is checked, and the connection goes to a checked address,
// so a name that changes its answer (DNS rebinding) gains nothing. Redirects
// are followed by hand and checked the same way. TLS certificates are verified
// against the system store and the host name. Thread-safe.
class PageFetcher {
 public:
  // `extra_ca_file`: PEM certificates trusted besides the system store (for
  // tests against a local TLS server); empty for none.
  PageFetcher(AddressPolicy policy, FetchLimits limits, HostResolver resolver = system_resolve,
              const std::string& extra_ca_file = {});
  ~PageFetcher();
  PageFetcher(const PageFetcher&) = delete;
  PageFetcher& operator=(const PageFetcher&) = delete;

  FetchResult fetch(const WebAddress& address) const;

  const AddressPolicy& policy() const { return policy_; }
  const FetchLimits& limits() const { return limits_; }

 private:
  AddressPolicy policy_;
  FetchLimits limits_;
  HostResolver resolver_;
  std::unique_ptr<net::ssl::context> tls_;
};

}  // namespace murvane::service::linkpreview
