#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "http/types.hpp"

namespace murvane::service::http {

// A failure to report to the caller as the JSON error body
// {"code": ..., "message": ..., "metadata": {...}} with an HTTP status.
// Handlers throw it; the router turns it into the response.
class ApiError : public std::runtime_error {
 public:
  ApiError(bhttp::status status, std::string code, std::string message,
           nlohmann::json metadata = nlohmann::json::object());

  bhttp::status status() const { return status_; }
  const std::string& code() const { return code_; }
  const nlohmann::json& metadata() const { return metadata_; }

 private:
  bhttp::status status_;
  std::string code_;
  nlohmann::json metadata_;
};

// Error codes of the HTTP core itself.
namespace codes {
inline constexpr const char* kNotFound = "common.not_found";
inline constexpr const char* kMethodNotAllowed = "common.method_not_allowed";
inline constexpr const char* kPayloadTooLarge = "common.payload_too_large";
inline constexpr const char* kInvalidJson = "common.invalid_json";
inline constexpr const char* kBadRequest = "common.bad_request";
inline constexpr const char* kHeaderTooLarge = "common.header_too_large";
inline constexpr const char* kUnexpected = "common.unexpected";
}  // namespace codes

StringResponse json_response(bhttp::status status, const nlohmann::json& body,
                             unsigned http_version = 11);
StringResponse error_response(const ApiError& error, unsigned http_version = 11);

ApiError not_found_error();

// Parses the request body as JSON, or throws `common.invalid_json` (400).
// An empty body is invalid too.
nlohmann::json parse_json_body(const Request& request);

}  // namespace murvane::service::http
