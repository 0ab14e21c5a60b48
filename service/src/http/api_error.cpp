/*
 * Builds the JSON error responses of the HTTP layer. ApiError carries a status, a code and
 * metadata, error_response turns it into a body through json_response, and parse_json_body raises
 * one for an unreadable request body.
 */
#include "http/api_error.hpp"

namespace murvane::service::http {

// Metadata that is not a JSON object, such as null or an array, is replaced by an empty object, so
// the error body's metadata is always an object.
ApiError::ApiError(bhttp::status status, std::string code, std::string message,
                   nlohmann::json metadata)
    : std::runtime_error(message),
      status_(status),
      code_(std::move(code)),
      metadata_(metadata.is_object() ? std::move(metadata) : nlohmann::json::object()) {}

StringResponse json_response(bhttp::status status, const nlohmann::json& body,
                             unsigned http_version) {
  // The body is dumped compact, with indent -1, and with ensure_ascii off so non-ASCII text stays
  // UTF-8. prepare_payload then sets Content-Length from it.
  StringResponse response{status, http_version};
  response.set(bhttp::field::content_type, "application/json; charset=utf-8");
  response.set(bhttp::field::cache_control, "no-store");
  // Replace invalid UTF-8 rather than throwing while reporting an error.
  response.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  response.prepare_payload();
  return response;
}

StringResponse error_response(const ApiError& error, unsigned http_version) {
  return json_response(
      error.status(),
      {{"code", error.code()}, {"message", error.what()}, {"metadata", error.metadata()}},
      http_version);
}

ApiError not_found_error() {
  return ApiError(bhttp::status::not_found, codes::kNotFound,
                  "The requested resource was not found.");
}

nlohmann::json parse_json_body(const Request& request) {
  // Parsing without exceptions yields a discarded value on any syntax error, an empty body
  // included, which becomes the 400 below.
  auto parsed = nlohmann::json::parse(request.body(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    throw ApiError(bhttp::status::bad_request, codes::kInvalidJson,
                   "The request body is not valid JSON.");
  }
  return parsed;
}

}  // namespace murvane::service::http
