// Serialisation and the component getters of a parsed address.
#include "murvane/url/url.h"

namespace murvane::url {

// file and non-special schemes have no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string Url::href_without_fragment() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
              (query_ ? query_->size() + 1 : 0) + 16);
  out += scheme_;
  out += ':';
  // "//" and the authority are written only when a host exists. The userinfo part appears when
  // either field is non-empty, and ':' only when a password exists.
  if (has_host()) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host_;
    // Any stored port is written; whether a default port is stored depends on what the parser put
    // into port_.
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  // A blob address takes its origin from its path parsed on its own, and only when that path is an
  // http or https address.
  if (scheme_ == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // Only these five schemes have tuple origins; file and all others serialise as "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_;
    out += "://";
    out += host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
    return out;
  }
  return "null";
}

std::string Url::host() const {
  if (!has_host()) return {};
  if (!port_) return host_;
  return host_ + ':' + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
  // A null query and an empty query both give ""; query() tells the two apart.
  if (!query_ || query_->empty()) return {};
  return '?' + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return '#' + *fragment_;
}

}  // namespace murvane::url
