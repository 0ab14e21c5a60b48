#pragma once

#include <memory>

#include "http/router.hpp"
#include "web/web_root.hpp"

namespace murvane::service::web {

// Router fallback that serves the web client: files with their media type,
// index.html for "/" and for application routes, 404 otherwise. index.html is
// revalidated on every load; hashed build files under /assets/ are cached for
// a year.
http::Handler make_static_files_handler(std::shared_ptr<const WebRoot> root);

}  // namespace murvane::service::web
