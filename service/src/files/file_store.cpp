/*
 * Issues signed upload forms, accepts the files posted with them and serves stored files back.
 * create_upload_session_at records a pending row in the uploads table and returns form fields
 * whose HMAC-SHA256 signature covers the object key, the content type, an encoded policy and the
 * expiry. handle_upload checks that signature and the policy, then writes the file under a
 * temporary name. In one transaction it marks the row stored and renames the file to its key under
 * root_. find, find_stored and read_head read rows and files back by key, and handle_download and
 * serve_object send a stored file with headers chosen from its content type; the public origin is
 * shared state guarded by a mutex.
 */
#include "files/file_store.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <map>

#include "auth/access_token.hpp"
#include "files/multipart.hpp"
#include "http/api_error.hpp"
#include "log.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"

namespace murvane::service::files {

namespace fs = std::filesystem;
namespace bhttp = http::bhttp;
using http::ApiError;

namespace {

// Appended to the public origin to form each session's upload_url.
constexpr std::string_view kUploadPath = "/files/upload";

// Whole seconds since the clock's epoch; the expiry takes this form both in the policy and in the
// expires field.
std::int64_t unix_seconds(FileStore::Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The text every signature covers: each signed field by name, in a fixed
// order, so that no field can be swapped for another.
std::string canonical_fields(std::string_view key, std::string_view content_type,
                             std::string_view policy, std::string_view expires) {
  // The version line and the newline after each value keep values from running together: key "a"
  // with type "bc" signs differently from key "ab" with type "c".
  std::string text = "murvane-upload-v1\n";
  text += "key=" + std::string(key) + "\n";
  text += "content-type=" + std::string(content_type) + "\n";
  text += "policy=" + std::string(policy) + "\n";
  text += "expires=" + std::string(expires) + "\n";
  return text;
}

// Reported as 404 both when the root directory is missing and when a file cannot be written or
// moved into place.
ApiError storage_unavailable() {
  return ApiError(bhttp::status::not_found, "files.storage_unavailable",
                  "The file storage area is not ready.");
}

ApiError form_invalid(std::string message) {
  return ApiError(bhttp::status::bad_request, "files.form_invalid", std::move(message));
}

// Also used for a missing form field or policy member, so the response never says which check
// failed.
ApiError signature_invalid() {
  return ApiError(bhttp::status::forbidden, "files.signature_invalid",
                  "The upload form's signature is not valid.");
}

// Types a browser may render from this origin without risk; anything else
// (HTML, SVG, scripts, unknown types) is served as a download.
bool is_inline_safe(std::string_view type) {
  static constexpr std::array<std::string_view, 14> kSafe{
      "image/png",  "image/jpeg", "image/gif",  "image/webp",     "image/avif",
      "audio/mpeg", "audio/ogg",  "audio/webm", "audio/wav",      "audio/mp4",
      "video/mp4",  "video/webm", "text/plain", "application/pdf"};
  // Matching is exact, so "image/PNG" or "text/plain; charset=utf-8" miss the list and are served
  // as downloads.
  for (const auto safe : kSafe) {
    if (type == safe) return true;
  }
  return false;
}

// Builds the plain filename= value of Content-Disposition.
std::string ascii_file_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes, DEL, every non-ASCII byte and the quote, backslash, slash and semicolon are
    // replaced.
    if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\' || c == '/' || c == ';') {
      // UTF-8 continuation bytes (10xxxxxx) add nothing, so "é.png", bytes C3 A9 then ".png",
      // becomes "_.png".
      if ((u & 0xC0) != 0x80) out += '_';  // one '_' per UTF-8 character
    } else {
      out += c;
    }
  }
  // Only an empty name leaves nothing here, since replaced characters still add '_'; it becomes
  // "file".
  return out.empty() ? "file" : out;
}

// Builds the filename*=UTF-8'' value. Letters, digits and - . _ ~ pass through, and every other
// byte becomes %XX in upper-case hex, so a space gives %20 and "é" gives %C3%A9.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

void allow_any_origin(http::StringResponse& response) {
  // Upload forms are authorised by their signature, never by cookies, so
  // every origin (the desktop client's included) may post them and read
  // the status.
  response.set(bhttp::field::access_control_allow_origin, "*");
}

std::optional<StoredObject> read_object(db::Database& db, std::string_view key) {
  return db.with_connection([&](db::Database& conn) -> std::optional<StoredObject> {
    auto stmt = conn.prepare(
        "SELECT object_key, purpose, owner_user_id, file_name, content_type, max_bytes, size, "
        "stored_at IS NOT NULL, expires_at FROM uploads WHERE object_key = ?");
    stmt.bind(1, key);
    if (!stmt.step()) return std::nullopt;
    StoredObject object;
    object.object_key = stmt.column_text(0);
    object.purpose = stmt.column_text(1);
    object.owner_user_id = stmt.column_text(2);
    object.file_name = stmt.column_text(3);
    object.content_type = stmt.column_text(4);
    object.max_bytes = static_cast<std::uint64_t>(stmt.column_int(5));
    // Column 7 is 1 only once stored_at is set, so size stays empty for a pending upload.
    if (stmt.column_int(7) != 0) object.size = static_cast<std::uint64_t>(stmt.column_int(6));
    object.expires_at = stmt.column_text(8);
    return object;
  });
}

}  // namespace

nlohmann::json UploadSession::to_json() const {
  // nlohmann's object keeps keys sorted; the form fields' order does not
  // matter to the store, which reads them by name.
  nlohmann::json form = nlohmann::json::object();
  // Each field pair becomes one member; a repeated name would keep its last value.
  for (const auto& [name, value] : fields) form[name] = value;
  return {{"uploadUrl", upload_url},
          {"fields", std::move(form)},
          {"objectKey", object_key},
          {"publicUrl", public_url}};
}

bool is_object_key(std::string_view key) {
  const auto underscore = key.find('_');
  // The purpose part must be 1 to 24 characters. Because the first underscore ends it, a purpose
  // cannot itself contain one.
  if (underscore == std::string_view::npos || underscore == 0 || underscore > 24) return false;
  for (std::size_t i = 0; i < underscore; ++i) {
    if (key[i] < 'a' || key[i] > 'z') return false;
  }
  const std::string_view hex = key.substr(underscore + 1);
  // "avatar_" followed by 32 lower-case hex digits is accepted. Dashes, upper-case hex, '/' or '.'
  // all fail, which limits keys to plain file names directly under root_.
  if (hex.size() != 32) return false;
  for (const char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_media_type(std::string_view text) {
  if (text.empty() || text.size() > 127) return false;
  const auto slash = text.find('/');
  // The slash needs text on both sides, so "image/" and "/png" fail.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
  const auto valid = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the first slash is skipped and '/' is not in the valid set, so "a/b/c" fails, as do
    // parameters such as "; charset=utf-8".
    if (i != slash && !valid(text[i])) return false;
  }
  return true;
}

FileStore::FileStore(db::Database& db, fs::path root, std::string signing_key,
                     std::string public_url)
    : db_(db),
      root_(std::move(root)),
      key_(std::move(signing_key)),
      public_url_(std::move(public_url)) {}

void FileStore::set_public_url(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  // The origin can change after construction while other threads build addresses, so both reads
  // and writes take url_mutex_.
  std::lock_guard lock(url_mutex_);
  public_url_ = std::move(url);
}

std::string FileStore::public_url() const {
  std::lock_guard lock(url_mutex_);
  return public_url_;
}

std::string FileStore::object_url(std::string_view object_key) const {
  return public_url() + "/files/" + std::string(object_key);
}

std::string FileStore::sign(std::string_view canonical) const {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  // HMAC-SHA256 of the canonical text under key_, base64url-encoded; handle_upload recomputes it
  // from the posted fields to compare.
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), out.data(),
           &size) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return auth::base64url(std::string_view(reinterpret_cast<const char*>(out.data()), size));
}

fs::path FileStore::object_path(std::string_view object_key) const {
  // Each caller here passes a key that has passed is_object_key, so the path names a file directly
  // under root_.
  return root_ / std::string(object_key);
}

UploadSession FileStore::create_upload_session(const UploadRequest& request,
                                               std::chrono::seconds lifetime) {
  // Uses the current time; the _at form takes the time explicitly.
  return create_upload_session_at(request, lifetime, Clock::now());
}

UploadSession FileStore::create_upload_session_at(const UploadRequest& request,
                                                  std::chrono::seconds lifetime,
                                                  Clock::time_point now) {
  if (!is_media_type(request.content_type)) {
    rest::fail_validation("contentType", "format", "contentType is not a media type.");
  }
  // Purposes are 1 to 24 lower-case letters, which is what is_object_key accepts before the
  // underscore.
  if (request.purpose.empty() || request.purpose.size() > 24 ||
      request.purpose.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
    throw std::invalid_argument("upload purpose must be lower-case letters");
  }
  // The object key is the purpose, '_' and this UUID with its dashes removed.
  std::string random = rest::new_uuid();
  std::erase(random, '-');
  UploadSession session;
  session.object_key = request.purpose + "_" + random;
  const auto expires_at = now + lifetime;
  // The decimal text of the same seconds that go into the policy, so handle_upload can compare the
  // two exactly.
  const std::string expires = std::to_string(unix_seconds(expires_at));
  // The form admits no more than the announced size: otherwise a small
  // announcement would pass the size check and any file up to the limit follow.
  const std::uint64_t max_bytes = std::min(request.size, request.max_bytes);
  // With an announced 1000 bytes and a 5 MiB limit, the policy says maxBytes 1000, and a posted
  // file may not exceed that.
  const nlohmann::json policy_json{{"key", session.object_key},
                                   {"contentType", request.content_type},
                                   {"maxBytes", max_bytes},
                                   {"expires", unix_seconds(expires_at)}};
  // The policy travels base64url-encoded inside the signed text, so altering any member makes the
  // signature check in handle_upload fail.
  const std::string policy = auth::base64url(policy_json.dump());
  const std::string signature =
      sign(canonical_fields(session.object_key, request.content_type, policy, expires));

  // The row is written before the form is handed out, so the upload's later claim can find it. The
  // cleanup touches only pending rows, never stored ones.
  db_.with_connection([&](db::Database& conn) {
    // Forms that expired unused will never be finished.
    conn.prepare("DELETE FROM uploads WHERE stored_at IS NULL AND expires_at < ?")
        .bind(1, rest::iso_time(now))
        .run();
    conn.prepare(
            "INSERT INTO uploads (object_key, purpose, owner_user_id, file_name, content_type, "
            "max_bytes, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, session.object_key)
        .bind(2, request.purpose)
        .bind(3, request.owner_user_id)
        .bind(4, request.file_name)
        .bind(5, request.content_type)
        .bind(6, static_cast<std::int64_t>(max_bytes))
        .bind(7, rest::iso_time(now))
        .bind(8, rest::iso_time(expires_at))
        .run();
  });

  // Read once so upload_url and public_url share one origin even if set_public_url runs meanwhile.
  const std::string base = public_url();
  session.upload_url = base + std::string(kUploadPath);
  session.public_url = base + "/files/" + session.object_key;
  session.fields = {{"key", session.object_key},
                    {"Content-Type", request.content_type},
                    {"policy", policy},
                    {"expires", expires},
                    {"signature", signature}};
  return session;
}

std::optional<StoredObject> FileStore::find(std::string_view object_key) const {
  // A malformed key returns nothing without a query.
  if (!is_object_key(object_key)) return std::nullopt;
  return read_object(db_, object_key);
}

std::optional<StoredObject> FileStore::find_stored(std::string_view object_key,
                                                   std::string_view purpose,
                                                   std::string_view user_id) const {
  auto object = find(object_key);
  // Returns nothing for a pending upload (no size yet) and for a stored object of another purpose
  // or owner, so a caller can only adopt a finished file of its own user and kind.
  if (!object || !object->size || object->purpose != purpose || object->owner_user_id != user_id) {
    return std::nullopt;
  }
  return object;
}

std::optional<std::string> FileStore::read_head(std::string_view object_key,
                                                std::size_t count) const {
  if (!is_object_key(object_key)) return std::nullopt;
  std::ifstream file(object_path(object_key), std::ios::binary);
  if (!file) return std::nullopt;
  std::string head(count, '\0');
  file.read(head.data(), static_cast<std::streamsize>(count));
  // gcount holds what was actually read: asking for 16 bytes of a 10-byte file gives 10.
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

bool FileStore::remove(std::string_view object_key) {
  if (!is_object_key(object_key)) return false;
  const bool removed = db_.with_connection([&](db::Database& conn) {
    conn.prepare("DELETE FROM uploads WHERE object_key = ?").bind(1, object_key).run();
    // sqlite3_changes reports the rows changed by the last statement on this connection, so it is
    // read right after the delete.
    return sqlite3_changes(conn.handle()) > 0;
  });
  std::error_code ignored;
  // The file is removed even when no row existed, and a missing file is not an error; the return
  // value reflects only the row.
  fs::remove(object_path(object_key), ignored);
  return removed;
}

http::Response FileStore::handle_upload(const http::RequestContext& context) {
  try {
    std::error_code ec;
    // Checked on each request, so a missing storage directory answers 404 before anything is
    // parsed.
    if (!fs::is_directory(root_, ec)) throw storage_unavailable();

    const auto& request = context.request;
    const auto boundary = multipart_boundary(request[bhttp::field::content_type]);
    if (!boundary) throw form_invalid("The upload must be a multipart/form-data form.");
    const auto parts = parse_multipart(request.body(), *boundary);
    if (!parts) throw form_invalid("The upload form is malformed.");

    std::map<std::string, std::string_view, std::less<>> fields;
    const FormPart* file = nullptr;
    // Exactly one part named "file" is the upload. Every other part is a form field, and emplace
    // rejects a name seen twice.
    for (const auto& part : *parts) {
      if (part.name == "file") {
        if (file) throw form_invalid("The upload form holds more than one file.");
        file = &part;
        continue;
      }
      if (!fields.emplace(part.name, part.content).second) {
        throw form_invalid("The upload form repeats the field '" + part.name + "'.");
      }
    }
    if (!file) throw form_invalid("The upload form holds no file.");

    // A missing field is reported like a bad signature.
    const auto field = [&](std::string_view name) -> std::string_view {
      const auto it = fields.find(name);
      if (it == fields.end()) throw signature_invalid();
      return it->second;
    };
    const std::string_view key = field("key");
    const std::string_view content_type = field("Content-Type");
    const std::string_view policy = field("policy");
    const std::string_view expires = field("expires");
    const std::string_view signature = field("signature");
    // The signature is recomputed from the posted fields with key_ and compared with
    // equal_secrets, so any changed field, the policy included, makes the two differ.
    if (!rest::equal_secrets(sign(canonical_fields(key, content_type, policy, expires)),
                             signature)) {
      throw signature_invalid();
    }

    // The signature vouches for the policy; the plain fields must agree with it.
    const auto policy_text = auth::base64url_decode(policy);
    const nlohmann::json policy_json =
        policy_text ? nlohmann::json::parse(*policy_text, nullptr, false) : nlohmann::json();
    if (!policy_json.is_object()) throw signature_invalid();
    const auto member = [&](const char* name) -> const nlohmann::json& {
      const auto found = policy_json.find(name);
      if (found == policy_json.end()) throw signature_invalid();
      return *found;
    };
    const auto& policy_key = member("key");
    const auto& policy_type = member("contentType");
    const auto& policy_max = member("maxBytes");
    const auto& policy_expires = member("expires");
    // The plain key and content type must equal the policy's, and expires must be the decimal text
    // of the policy's integer. is_object_key limits the key to the generated form before it
    // becomes a file name.
    if (!policy_key.is_string() || policy_key.get_ref<const std::string&>() != key ||
        !policy_type.is_string() || policy_type.get_ref<const std::string&>() != content_type ||
        !policy_max.is_number_unsigned() || !policy_expires.is_number_integer() ||
        std::to_string(policy_expires.get<std::int64_t>()) != expires || !is_object_key(key)) {
      throw signature_invalid();
    }
    // At the very second the policy names, the form already counts as expired.
    if (unix_seconds(Clock::now()) >= policy_expires.get<std::int64_t>()) {
      throw ApiError(bhttp::status::forbidden, "files.upload_expired",
                     "The upload form has expired.");
    }
    const auto max_bytes = policy_max.get<std::uint64_t>();
    // maxBytes is the clamped size from create_upload_session_at; a file of exactly that many
    // bytes passes.
    if (file->content.size() > max_bytes) {
      throw ApiError(bhttp::status::payload_too_large, "files.too_large",
                     "The file is larger than allowed.", {{"maxBytes", max_bytes}});
    }

    // Write under a temporary generated name, then claim the pending upload
    // and move the file into place; a form is good for one file only.
    const fs::path temporary = root_ / (".incoming-" + rest::random_token(12));
    {
      // The random temporary name keeps concurrent posts of one form from writing the same file,
      // and the file is complete on disk before the claim is tried.
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(file->content.data(), static_cast<std::streamsize>(file->content.size()));
      out.close();
      // Checked after close, so a failure while flushing is caught too.
      if (!out) {
        fs::remove(temporary, ec);
        throw storage_unavailable();
      }
    }
    bool claimed = false;
    try {
      db_.transaction([&](db::Database& tx) {
        // The stored_at IS NULL condition lets only one post claim the row; a second post of the
        // same form, or one whose row was purged as expired, changes no rows.
        tx.prepare(
              "UPDATE uploads SET stored_at = ?, size = ? "
              "WHERE object_key = ? AND stored_at IS NULL")
            .bind(1, rest::now_iso())
            .bind(2, static_cast<std::int64_t>(file->content.size()))
            .bind(3, key)
            .run();
        claimed = sqlite3_changes(tx.handle()) > 0;
        if (!claimed) return;
        // The rename runs inside the transaction, so the row is marked stored only when the file
        // has reached its final name.
        fs::rename(temporary, object_path(key), ec);
        if (ec) throw storage_unavailable();  // rolls the claim back
      });
    } catch (...) {
      // Any failure during the claim removes the temporary file before the error continues.
      fs::remove(temporary, ec);
      throw;
    }
    // An unclaimed form means the row was already stored or no longer exists; either way the
    // temporary file is dropped and 409 is returned.
    if (!claimed) {
      fs::remove(temporary, ec);
      throw ApiError(bhttp::status::conflict, "files.upload_used",
                     "This upload form has already been used.");
    }
    // Success is 204 with no body.
    http::StringResponse response{bhttp::status::no_content, request.version()};
    allow_any_origin(response);
    response.prepare_payload();
    return response;
  } catch (const ApiError& error) {
    auto response = http::error_response(error, context.request.version());
    allow_any_origin(response);
    return response;
  }
}

http::Response FileStore::handle_download(const http::RequestContext& context) const {
  const auto it = context.params.find("objectKey");
  if (it == context.params.end()) throw http::not_found_error();
  const auto object = find(it->second);
  // Private purposes get the same 404 as a missing key, so the plain address reveals nothing about
  // attachments.
  if (!object || is_private_purpose(object->purpose)) throw http::not_found_error();
  return serve_object(context, object->object_key);
}

http::Response FileStore::serve_object(const http::RequestContext& context,
                                       std::string_view object_key) const {
  const auto object = find(object_key);
  // A pending upload, which has no size yet, is not served.
  if (!object || !object->size) throw http::not_found_error();

  http::beast::error_code ec;
  bhttp::file_body::value_type body;
  body.open(object_path(object->object_key).c_str(), http::beast::file_mode::scan, ec);
  if (ec) throw http::not_found_error();

  http::FileResponse response{bhttp::status::ok, context.request.version()};
  const bool inline_safe = is_inline_safe(object->content_type);
  // A type outside the list is sent as application/octet-stream and as an attachment.
  std::string type = inline_safe ? object->content_type : "application/octet-stream";
  if (type == "text/plain") type += "; charset=utf-8";
  response.set(bhttp::field::content_type, type);
  // Gives both the ASCII fallback name and the percent-encoded UTF-8 name.
  response.set(bhttp::field::content_disposition,
               std::string(inline_safe ? "inline" : "attachment") + "; filename=\"" +
                   ascii_file_name(object->file_name) + "\"; filename*=UTF-8''" +
                   percent_encode(object->file_name));
  // The sandbox policy applies to anything a browser renders from the response.
  response.set("Content-Security-Policy", "default-src 'none'; sandbox");
  // Long caching suits because a key's file is written once, by the single claim in handle_upload.
  response.set(bhttp::field::cache_control, "public, max-age=31536000, immutable");
  response.set(bhttp::field::access_control_allow_origin, "*");
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

}  // namespace murvane::service::files
