/*
 * Builds the router's fallback handler. It resolves the request path through the shared WebRoot,
 * refuses methods other than GET and HEAD with 405, then opens the file and answers with a media
 * type from its name and a caching policy from the path.
 */
#include "web/static_files.hpp"

#include "http/api_error.hpp"
#include "web/content_types.hpp"

namespace murvane::service::web {

namespace bhttp = http::bhttp;

http::Handler make_static_files_handler(std::shared_ptr<const WebRoot> root) {
  return [root = std::move(root)](const http::RequestContext& context) -> http::Response {
    const WebPath found = root->resolve(context.path);
    // Unknown paths give 404 before the method is looked at, so a POST to a missing path is 404,
    // not 405.
    if (found.kind == WebPathKind::kNotFound) throw http::not_found_error();
    const auto method = context.request.method();
    if (method != bhttp::verb::get && method != bhttp::verb::head) {
      http::StringResponse refused = http::error_response(
          http::ApiError(bhttp::status::method_not_allowed, http::codes::kMethodNotAllowed,
                         "This method is not allowed for this resource.",
                         {{"allowed", nlohmann::json::array({"GET", "HEAD"})}}),
          context.request.version());
      // The Allow header names the same two methods as the error body's "allowed" list.
      refused.set(bhttp::field::allow, "GET, HEAD");
      return refused;
    }

    http::beast::error_code ec;
    bhttp::file_body::value_type body;
    body.open(found.file.c_str(), http::beast::file_mode::scan, ec);
    if (ec) throw http::not_found_error();

    http::FileResponse response{bhttp::status::ok, context.request.version()};
    response.set(bhttp::field::content_type, content_type_for(found.file.filename().string()));
    // Only non-index files under /assets/ are cached for a year (31536000 seconds). For example,
    // "/assets/app.js" is immutable, while "/" or an application route served as index.html is
    // no-cache.
    const bool hashed_asset = !found.is_index && context.path.starts_with("/assets/");
    response.set(bhttp::field::cache_control,
                 hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
  };
}

}  // namespace murvane::service::web
