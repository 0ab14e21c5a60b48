#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace murvane::service::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

using Request = bhttp::request<bhttp::string_body>;
using StringResponse = bhttp::response<bhttp::string_body>;
using FileResponse = bhttp::response<bhttp::file_body>;
// Small bodies are built in memory; files are streamed from disk.
using Response = std::variant<StringResponse, FileResponse>;

// Request bodies above this size are refused unless the route allows more.
inline constexpr std::size_t kDefaultBodyLimit = 1024 * 1024;

using PathParams = std::map<std::string, std::string, std::less<>>;

struct RequestContext {
  const Request& request;
  std::string_view path;     // as sent, percent-encoded, without the query
  std::string_view query;    // without the '?'
  const PathParams& params;  // decoded values of the route's {param} segments
  tcp::endpoint remote;
};

}  // namespace murvane::service::http
