/*
 * Fetches one web page for a preview and follows redirects by hand. On each hop it resolves the
 * host on a detached thread, checks every address against the policy, connects to the first
 * address that answers, optionally runs a TLS handshake checked against the host name or IP
 * literal, and sends one GET. All network operations go through run_op on an io_context owned by
 * that fetch call, so one call shares no I/O state with another. A single deadline, set at the
 * start, bounds lookups, connects, handshakes and reads across all hops, and connect_timeout caps
 * each connection attempt further.
 */
#include "linkpreview/page_fetcher.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace murvane::service::linkpreview {

namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;

constexpr const char* kUserAgent = "Mozilla/5.0 (compatible; MurvaneLinkPreview/1.0)";

// Runs one asynchronous operation to completion on the fetch's own
// io_context. The streams' expiry times bound every operation.
template <class Start>
error_code run_op(net::io_context& io, Start&& start) {
  // Starts as aborted, so a run that ends without the handler being called reports a failure, not
  // success.
  error_code result = net::error::operation_aborted;
  // Needed because the previous run() left the context stopped; without restart the next run()
  // would return at once and do nothing.
  io.restart();
  // The handler keeps only the error code; byte counts are dropped, so callers read progress from
  // the parser and body buffer instead.
  start([&result](error_code ec, auto&&...) { result = ec; });
  io.run();
  return result;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Example: "Text/HTML; charset=utf-8" gives "text/html"; an empty or all-blank value gives an
// empty string.
std::string media_type(std::string_view content_type) {
  std::string type = lower(content_type.substr(0, content_type.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Checks each "</" from `from` on, ignoring case; a match cut off at the end of the body compares
// shorter and fails, which is why the caller searches again a few bytes back after the next chunk.
bool contains_head_end(const std::string& body, std::size_t from) {
  static constexpr std::string_view kNeedle = "</head";
  for (auto pos = body.find("</", from); pos != std::string::npos; pos = body.find("</", pos + 1)) {
    if (lower(std::string_view(body).substr(pos, kNeedle.size())) == kNeedle) return true;
  }
  return false;
}

// Looks `host` up on a thread of its own and waits until `deadline` at most.
// A lookup that takes longer is left to finish on its own; its result is
// dropped.
std::optional<std::vector<net::ip::address>> lookup(const HostResolver& resolver,
                                                    const std::string& host,
                                                    Clock::time_point deadline) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<net::ip::address> addresses;
  };
  // Shared ownership lets the detached thread still write its result after this function has
  // returned on a time-out; whichever side finishes last frees it.
  auto pending = std::make_shared<Pending>();
  try {
    // Resolver and host are captured by value so the thread does not depend on the caller's
    // objects.
    std::thread([pending, resolver, host] {
      std::vector<net::ip::address> found;
      try {
        found = resolver(host);
      } catch (const std::exception&) {
        // A resolver that throws counts as one that found no addresses.
        found.clear();
      }
      const std::lock_guard lock(pending->mutex);
      pending->addresses = std::move(found);
      pending->done = true;
      pending->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // When no thread can be started, the caller treats this like a lookup time-out.
    return std::nullopt;
  }
  std::unique_lock lock(pending->mutex);
  // The predicate covers spurious wakeups and a thread that finished before the wait began; false
  // means the deadline came first.
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) {
    return std::nullopt;
  }
  return std::move(pending->addresses);
}

struct HopResponse {
  unsigned status = 0;
  std::string location;
  std::string content_type;
  std::string body;
};

// Connects the stream to the first of `addresses` that answers.
error_code connect_any(net::io_context& io, beast::tcp_stream& stream,
                       const std::vector<net::ip::address>& addresses, std::uint16_t port,
                       Clock::time_point deadline, const FetchLimits& limits) {
  // Starts as an error so that an empty address list cannot return success.
  error_code ec = net::error::host_unreachable;
  for (const auto& address : addresses) {
    // Each attempt gets connect_timeout but never more than the time left; with 3000 ms configured
    // and 1200 ms left, it gets 1200 ms.
    stream.expires_at(std::min(deadline, Clock::now() + limits.connect_timeout));
    ec = run_op(io, [&](auto handler) {
      stream.async_connect(tcp::endpoint(address, port), std::move(handler));
    });
    if (!ec) return ec;
    error_code ignored;
    // The failed socket is closed so the next async_connect opens a fresh one for the next
    // address.
    stream.socket().close(ignored);
    // Past the deadline every further attempt would expire at once, so the last error is returned.
    if (Clock::now() >= deadline) break;
  }
  return ec;
}

// Sends the GET and reads the answer: the whole head, and for a successful
// HTML answer the body up to the byte limit or just past </head>. A body cut
// short by the deadline or the peer still counts when something arrived.
template <class Stream>
std::optional<HopResponse> exchange(net::io_context& io, Stream& stream,
                                    beast::tcp_stream& transport, const WebAddress& address,
                                    const FetchLimits& limits, Clock::time_point deadline,
                                    std::string& detail) {
  // HTTP/1.1 (version 11) with the path and query as target; the Host value carries a port only
  // when it is not the scheme's default.
  bhttp::request<bhttp::empty_body> request{bhttp::verb::get, address.target, 11};
  request.set(bhttp::field::host, address.authority());
  request.set(bhttp::field::user_agent, kUserAgent);
  request.set(bhttp::field::accept, "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
  // Identity encoding keeps the body as raw bytes that can be searched for the end of the head.
  // Connection: close fits the one request made per connection.
  request.set(bhttp::field::accept_encoding, "identity");
  request.set(bhttp::field::connection, "close");

  // One expiry for the write and all reads, so they share whatever remains of the overall time.
  transport.expires_at(deadline);
  error_code ec =
      run_op(io, [&](auto handler) { bhttp::async_write(stream, request, std::move(handler)); });
  if (ec) {
    detail = "sending the request failed: " + ec.message();
    return std::nullopt;
  }

  beast::flat_buffer buffer;
  // A buffer_body lets the loop below point the parser at a fixed chunk and take the body piece by
  // piece.
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
  // The parser's own body limit is lifted because the loop applies max_body_bytes itself, so a
  // larger page is cut short instead of failing.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  ec = run_op(io, [&](auto handler) {
    bhttp::async_read_header(stream, buffer, parser, std::move(handler));
  });
  if (ec) {
    detail = "reading the response head failed: " + ec.message();
    return std::nullopt;
  }
  HopResponse response;
  const auto& head = parser.get();
  response.status = head.result_int();
  response.location = std::string(head[bhttp::field::location]);
  response.content_type = std::string(head[bhttp::field::content_type]);
  const std::string type = media_type(response.content_type);
  // Non-2xx answers, redirects among them, and non-HTML types return with the head only; their
  // body is never read.
  if (response.status < 200 || response.status >= 300 ||
      (type != "text/html" && type != "application/xhtml+xml")) {
    return response;
  }

  // Each pass lets the parser fill up to 16 KiB straight into chunk; the size left unfilled
  // afterwards tells how many bytes arrived.
  std::vector<char> chunk(16 * 1024);
  while (!parser.is_done() && response.body.size() < limits.max_body_bytes) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    ec = run_op(
        io, [&](auto handler) { bhttp::async_read(stream, buffer, parser, std::move(handler)); });
    // need_buffer only means the chunk is full, the normal end of a pass.
    if (ec == bhttp::error::need_buffer) ec = {};
    const std::size_t got = chunk.size() - parser.get().body().size;
    // Searching from 6 bytes (the length of "</head") before the old end also finds a tag split
    // across two chunks.
    const std::size_t search_from = response.body.size() >= 6 ? response.body.size() - 6 : 0;
    // Adds no more than the room left: with 1,040,000 bytes kept and a 1,048,576-byte limit, a
    // full 16,384-byte chunk adds only 8,576.
    response.body.append(chunk.data(), std::min(got, limits.max_body_bytes - response.body.size()));
    if (ec) {
      // After an error the bytes already read are kept; the hop fails only when no body byte
      // arrived at all.
      if (response.body.empty()) {
        detail = "reading the body failed: " + ec.message();
        return std::nullopt;
      }
      break;
    }
    // Reading stops once the head is complete, since nothing after it is kept for the preview.
    if (contains_head_end(response.body, search_from)) break;
  }
  return response;
}

}  // namespace

// Blocking lookup on a private io_context; the service "80" only satisfies the call and its port
// is dropped. Errors give an empty list, and repeated addresses are removed, keeping first-seen
// order.
std::vector<net::ip::address> system_resolve(const std::string& host) {
  net::io_context io;
  tcp::resolver resolver(io);
  error_code ec;
  const auto results = resolver.resolve(host, "80", tcp::resolver::numeric_service, ec);
  std::vector<net::ip::address> addresses;
  if (ec) return addresses;
  for (const auto& entry : results) {
    const auto address = entry.endpoint().address();
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
      addresses.push_back(address);
    }
  }
  return addresses;
}

PageFetcher::PageFetcher(AddressPolicy policy, FetchLimits limits, HostResolver resolver,
                         const std::string& extra_ca_file)
    : policy_(std::move(policy)),
      limits_(limits),
      resolver_(std::move(resolver)),
      tls_(std::make_unique<net::ssl::context>(net::ssl::context::tls_client)) {
  // Trusts the system store plus extra_ca_file when given, demands a verified peer certificate and
  // refuses protocols below TLS 1.2.
  tls_->set_default_verify_paths();
  if (!extra_ca_file.empty()) tls_->load_verify_file(extra_ca_file);
  tls_->set_verify_mode(net::ssl::verify_peer);
  SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
}

PageFetcher::~PageFetcher() = default;

FetchResult PageFetcher::fetch(const WebAddress& start) const {
  // Computed once, so redirects share one time budget instead of each getting a fresh one.
  const auto deadline = Clock::now() + limits_.total_timeout;
  net::io_context io;
  FetchResult result;
  WebAddress current = start;
  // Sets outcome and detail on the shared result, keeping redirects and any final_address already
  // set, and returns a copy of it.
  const auto fail = [&result](FetchResult::Outcome outcome, std::string detail) {
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
  };

  for (int redirects = 0;; ++redirects) {
    // Set at the top of each hop so a failure or refusal reports how many redirects came before
    // it.
    result.redirects = redirects;
    std::vector<net::ip::address> addresses;
    error_code literal_error;
    // An IP literal is used without a lookup; literal_error also decides below whether the
    // certificate is checked as an IP or a name.
    const auto literal = net::ip::make_address(current.host, literal_error);
    if (!literal_error) {
      addresses.push_back(literal);
    } else {
      auto found = lookup(resolver_, current.host, deadline);
      if (!found) return fail(FetchResult::Outcome::failed, "name lookup timed out");
      if (found->empty()) return fail(FetchResult::Outcome::failed, "name lookup found nothing");
      addresses = std::move(*found);
    }
    // Every address must pass: a name that also points somewhere private is
    // refused rather than filtered.
    for (const auto& address : addresses) {
      // permits judges address and port together; when non_public_reason finds nothing wrong with
      // the address, the port is given as the cause.
      if (!policy_.permits(address, current.port)) {
        const auto reason = non_public_reason(address);
        return fail(FetchResult::Outcome::refused,
                    address.to_string() + ":" + std::to_string(current.port) + " is not allowed" +
                        (reason ? " (" + *reason + ")" : " (port)"));
      }
    }

    std::string detail;
    std::optional<HopResponse> response;
    if (current.is_https()) {
      // The stream lives only for this hop; a redirect makes the next pass connect anew.
      beast::ssl_stream<beast::tcp_stream> stream(io, *tls_);
      auto& transport = beast::get_lowest_layer(stream);
      if (const auto ec = connect_any(io, transport, addresses, current.port, deadline, limits_)) {
        return fail(FetchResult::Outcome::failed, "connect failed: " + ec.message());
      }
      SSL* ssl = stream.native_handle();
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
      // A literal is matched against the certificate's IP entries and sent without SNI; a name is
      // sent as SNI and matched as host name, with partial wildcards such as "w*.example.com"
      // refused.
      if (!literal_error) {
        X509_VERIFY_PARAM_set1_ip_asc(param, current.host.c_str());
      } else {
        SSL_set_tlsext_host_name(ssl, current.host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, current.host.c_str(), current.host.size());
      }
      // The handshake gets its own connect_timeout window within the deadline; exchange then sets
      // the expiry to the full deadline.
      transport.expires_at(std::min(deadline, Clock::now() + limits_.connect_timeout));
      if (const auto ec = run_op(io, [&](auto handler) {
            stream.async_handshake(net::ssl::stream_base::client, std::move(handler));
          })) {
        return fail(FetchResult::Outcome::failed, "TLS handshake failed: " + ec.message());
      }
      response = exchange(io, stream, transport, current, limits_, deadline, detail);
    } else {
      beast::tcp_stream stream(io);
      if (const auto ec = connect_any(io, stream, addresses, current.port, deadline, limits_)) {
        return fail(FetchResult::Outcome::failed, "connect failed: " + ec.message());
      }
      response = exchange(io, stream, stream, current, limits_, deadline, detail);
    }
    if (!response) return fail(FetchResult::Outcome::failed, detail);

    // Every redirect status is followed up to max_redirects; with 3, hops 0 to 2 follow redirects
    // and a redirect answer on hop 3 fails.
    if (is_redirect(response->status)) {
      if (redirects >= limits_.max_redirects) {
        return fail(FetchResult::Outcome::failed, "too many redirects");
      }
      // Location is resolved against the current address; an empty or non-http(s) target fails,
      // and an accepted one is looked up and checked again on the next pass.
      auto next = resolve_reference(current, response->location);
      if (!next) return fail(FetchResult::Outcome::failed, "redirect to an unusable address");
      current = std::move(*next);
      continue;
    }
    // Set for every final non-redirect answer, so a failing status still reports which page
    // answered.
    result.final_address = current;
    if (response->status < 200 || response->status >= 300) {
      return fail(FetchResult::Outcome::failed, "status " + std::to_string(response->status));
    }
    result.content_type = response->content_type;
    const std::string type = media_type(response->content_type);
    if (type != "text/html" && type != "application/xhtml+xml") {
      return fail(FetchResult::Outcome::not_html, "content type '" + type + "'");
    }
    result.outcome = FetchResult::Outcome::html;
    result.body = std::move(response->body);
    return result;
  }
}

}  // namespace murvane::service::linkpreview
