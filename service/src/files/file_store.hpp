#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "http/types.hpp"

namespace murvane::service::files {

// A presigned POST form: where to post and the fields to post with the file
// (in this order), plus the key and the address the object will have.
struct UploadSession {
  std::string upload_url;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string object_key;
  std::string public_url;

  // {uploadUrl, fields, objectKey, publicUrl}
  nlohmann::json to_json() const;
};

// What an upload session is for and who may finish it.
struct UploadRequest {
  std::string purpose;  // lower-case letters: "avatar", "attachment", ...
  std::string owner_user_id;
  std::string file_name;     // as the user named it; used only in Content-Disposition
  std::string content_type;  // a valid media type
  std::uint64_t size = 0;    // announced size, at most max_bytes
  std::uint64_t max_bytes = 0;
};

// A row of `uploads`.
struct StoredObject {
  std::string object_key;
  std::string purpose;
  std::string owner_user_id;
  std::string file_name;
  std::string content_type;
  std::uint64_t max_bytes = 0;
  std::optional<std::uint64_t> size;  // set once the file has been stored
  std::string expires_at;             // of the upload form
};

// The service's file store. Upload sessions are HTML-form POST policies
// signed with the store's key (a secret of the data directory); the file is
// posted to POST /files/upload and served back from GET /files/{objectKey}.
// Objects live under `root` with generated names only, never a name taken
// from the user. Thread-safe.
class FileStore {
 public:
  using Clock = std::chrono::system_clock;

  FileStore(db::Database& db, std::filesystem::path root, std::string signing_key,
            std::string public_url);

  // The origin addresses are built on; may be set once the listening port is
  // known.
  void set_public_url(std::string url);
  std::string public_url() const;

  // Address of an object, e.g. http://host:port/files/avatar_3f...
  std::string object_url(std::string_view object_key) const;

  // Records a pending upload and signs its form. The caller has checked
  // the request's type and size for its purpose; this throws http::ApiError
  // 400 for a malformed content type or file name.
  UploadSession create_upload_session(const UploadRequest& request,
                                      std::chrono::seconds lifetime = std::chrono::minutes(15));
  UploadSession create_upload_session_at(const UploadRequest& request,
                                         std::chrono::seconds lifetime, Clock::time_point now);

  std::optional<StoredObject> find(std::string_view object_key) const;

  // An object of `purpose` owned by `user_id` whose file has been stored;
  // nothing otherwise.
  std::optional<StoredObject> find_stored(std::string_view object_key, std::string_view purpose,
                                          std::string_view user_id) const;

  // The first `count` bytes of a stored object's file (fewer when it is
  // shorter); nothing when the file cannot be read.
  std::optional<std::string> read_head(std::string_view object_key, std::size_t count) const;

  // Deletes the object's file and row; false when there was none.
  bool remove(std::string_view object_key);

  // POST /files/upload: the multipart form of an upload session.
  http::Response handle_upload(const http::RequestContext& context);
  // GET /files/{objectKey}: public objects only. Attachments are private to
  // the people who can read their message and are served through signed,
  // expiring addresses that call `serve_object`.
  http::Response handle_download(const http::RequestContext& context) const;
  http::Response serve_object(const http::RequestContext& context,
                              std::string_view object_key) const;

  // Purposes whose objects are not served from their plain address.
  static bool is_private_purpose(std::string_view purpose) { return purpose == "attachment"; }

  const std::filesystem::path& root() const { return root_; }

  // Body limit of the upload route: the largest object plus form overhead.
  static constexpr std::uint64_t kMaxObjectBytes = 50ull * 1024 * 1024;
  static constexpr std::size_t kUploadBodyLimit = kMaxObjectBytes + 64 * 1024;

 private:
  std::string sign(std::string_view canonical) const;
  std::filesystem::path object_path(std::string_view object_key) const;

  db::Database& db_;
  std::filesystem::path root_;
  std::string key_;
  mutable std::mutex url_mutex_;
  std::string public_url_;
};

// True for generated keys: a purpose, '_' and 32 lower-case hex digits.
bool is_object_key(std::string_view key);

// A media type `type/subtype` (RFC 6838 characters, no parameters), at most
// 127 characters.
bool is_media_type(std::string_view text);

}  // namespace murvane::service::files
