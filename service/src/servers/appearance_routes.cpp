// How a server looks: its icon and background pictures and its custom
// emojis, all uploaded through the file store and checked by their bytes.

#include <array>
#include <cstdint>

#include "files/file_store.hpp"
#include "files/image_sniff.hpp"
#include "rest/ids.hpp"
#include "servers/emoji_store.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

// Pictures may be at most 8 × 1024 × 1024 = 8,388,608 bytes. This cap applies to both icon and
// background uploads.
constexpr std::uint64_t kPictureMaxBytes = 8ull * 1024 * 1024;
// Emojis may be at most 512 × 1024 = 524,288 bytes. For example, an announced size of 614,400 is
// refused with files.too_large.
constexpr std::uint64_t kEmojiMaxBytes = 512ull * 1024;
constexpr std::size_t kEmojiNameMax = 32;

// What one kind of upload accepts.
struct UploadKind {
  // purpose goes to the file store when the upload form is created. finished_upload passes it
  // again to find_stored, so a key uploaded for emojis is not accepted as a server picture, and
  // the reverse.
  std::string_view purpose;
  // The exact MIME strings that are accepted. They are checked twice: once against the announced
  // contentType and once against the type sniffed from the bytes. The error metadata also returns
  // them as "allowed".
  std::vector<std::string> types;
  std::uint64_t max_bytes;
};

// Pictures take PNG, JPEG and WebP but not GIF; emojis take GIF but not JPEG.
const UploadKind kPictureUpload{
    "serverpicture", {"image/png", "image/jpeg", "image/webp"}, kPictureMaxBytes};
const UploadKind kEmojiUpload{"emoji", {"image/png", "image/gif", "image/webp"}, kEmojiMaxBytes};

// Ends the request with 400 and lists the kind's accepted types, so the client can see what would
// pass.
[[noreturn]] void media_invalid(const UploadKind& kind) {
  fail(bhttp::status::bad_request, "moderation.server_media_invalid",
       "The file must be a picture of an accepted type.", {{"allowed", kind.types}});
}

// Plain string equality against the list: a differently cased type, or one with parameters such as
// "image/png; x=y", does not match.
bool accepts(const UploadKind& kind, std::string_view type) {
  return std::find(kind.types.begin(), kind.types.end(), type) != kind.types.end();
}

// The file store is optional in ServerServices. Routes that need it fail with 503 here, while the
// delete routes test for it themselves and go on without it.
files::FileStore& file_store(const ServerCall& call) {
  if (!call.services().files) {
    fail(bhttp::status::service_unavailable, "files.storage_unavailable",
         "File storage is not available.");
  }
  return *call.services().files;
}

// An upload form for {fileName, contentType, size}, refused unless the
// announced type and size fit the kind.
http::Response upload_session(const ServerCall& call, const UploadKind& kind) {
  // Only the client's announced name, type and size are checked here. The real bytes are checked
  // later by finished_upload, after the upload is done.
  const auto& body = call.body();
  const auto file_name = body.required_text("fileName", rest::TextRule{.max_chars = 255});
  const auto content_type = body.required_text("contentType", rest::TextRule{.max_chars = 127});
  if (!accepts(kind, content_type)) media_invalid(kind);
  // A negative size is refused by the integer range. An absent size is reported as required, and 0
  // falls into the "empty" branch of the 413 below.
  const auto size = body.integer("size", 0, INT64_MAX);
  if (!size) rest::fail_validation("size", "required", "size is required.");
  if (*size < 1 || static_cast<std::uint64_t>(*size) > kind.max_bytes) {
    fail(bhttp::status::payload_too_large, "files.too_large",
         *size < 1 ? "The file is empty." : "The file is larger than allowed.",
         {{"maxBytes", kind.max_bytes}});
  }
  // The store is looked up after the body is validated, so a malformed request is reported as a
  // validation error even when storage is down.
  auto& files = file_store(call);
  // Only those who may change the server get a form at all.
  call.read([](ServerScope&) {});
  const auto session =
      files.create_upload_session(files::UploadRequest{.purpose = std::string(kind.purpose),
                                                       .owner_user_id = call.user_id(),
                                                       .file_name = file_name,
                                                       .content_type = content_type,
                                                       .size = static_cast<std::uint64_t>(*size),
                                                       .max_bytes = kind.max_bytes});
  return ok(session.to_json());
}

// The caller's finished upload named by {objectKey}, whose bytes must be a
// picture of the kind; a file that is not is deleted and refused.
std::string finished_upload(const ServerCall& call, const UploadKind& kind) {
  // The key must belong to this caller and to this kind's purpose, and the upload must be
  // finished; otherwise find_stored fails and the request answers 400.
  const auto key = call.body().required_text("objectKey", rest::TextRule{.max_chars = 64});
  auto& files = file_store(call);
  if (!files.find_stored(key, kind.purpose, call.user_id())) {
    fail(bhttp::status::bad_request, "files.upload_invalid",
         "This upload was not found or is not finished.", {{"field", "objectKey"}});
  }
  // Only the first kImageSniffBytes are read. The type comes from the content, not from the
  // contentType given earlier. An unreadable head leaves the type empty and is treated like a
  // wrong type.
  const auto head = files.read_head(key, files::kImageSniffBytes);
  const auto type = head ? files::sniff_image_type(*head) : std::nullopt;
  if (!type || !accepts(kind, *type)) {
    // The rejected object is removed before the error is thrown, so bytes that did not pass do not
    // stay in the store under the caller's key.
    files.remove(key);
    media_invalid(kind);
  }
  return key;
}

// Sent to the whole server after every appearance change, including emoji changes, so clients
// refetch the server.
void announce_server(const ServerCall& call) {
  call.services().events->to_server(call.server_id(), "ServerUpdated",
                                    {{"serverId", call.server_id()}});
}

// The viewer is read again inside the write, so the returned server JSON shows the new picture
// state, built with the viewer's current permissions.
json server_of(ServerScope& in) {
  const auto viewer = require_viewer(in.db, in.server_id(), in.viewer.user_id);
  return server_json(in.db, viewer.server, viewer.permissions);
}

std::string emoji_name(const rest::JsonBody& body) {
  return body.required_text("name", rest::TextRule{.max_chars = kEmojiNameMax, .min_chars = 1});
}

// except_id lets a rename keep the emoji's own current name without counting it as taken.
void require_free_name(db::Database& db, std::string_view server_id, std::string_view name,
                       std::string_view except_id = {}) {
  if (emoji_name_taken(db, server_id, name, except_id)) {
    rest::fail_validation("name", "taken", "This server already has an emoji of that name.");
  }
}

// An emoji id that belongs to another server answers the same 404 as an unknown id.
EmojiRow require_emoji(ServerScope& in, const std::string& emoji_id) {
  auto emoji = find_emoji(in.db, emoji_id);
  if (!emoji || emoji->server_id != in.server_id()) {
    not_found("servers.emoji_not_found", "The emoji was not found.");
  }
  return std::move(*emoji);
}

}  // namespace

void add_appearance_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  // Each picture kind gets an upload-session, a complete and a delete route, so six routes in all.
  const std::array<std::pair<ServerPicture, std::string>, 2> pictures{
      {{ServerPicture::Icon, "icon"}, {ServerPicture::Background, "background"}}};
  for (const auto& entry : pictures) {
    const ServerPicture picture = entry.first;
    const std::string base = "/api/servers/{serverId}/" + entry.second;
    route(router, s,
          {.method = post,
           .path = base + "/upload-session",
           .json_body = true,
           .right = Flag::ManageServerSettings},
          [](const ServerCall& call) { return upload_session(call, kPictureUpload); });

    route(router, s,
          {.method = post,
           .path = base + "/complete",
           .json_body = true,
           .right = Flag::ManageServerSettings},
          [picture](const ServerCall& call) {
            // As in upload_session, an empty server read comes first. A failing read stops the
            // request before finished_upload can inspect or delete the file.
            call.read([](ServerScope&) {});
            const auto key = finished_upload(call, kPictureUpload);
            const auto url = file_store(call).object_url(key);
            // set_server_picture returns the object key it replaced, if any. That object is
            // removed only after the write has returned, so a failed write leaves the old
            // picture's file in place.
            std::optional<std::string> replaced;
            const auto result = call.write([&](ServerScope& in) {
              replaced = set_server_picture(in.db, in.server_id(), picture, key, url);
              return server_of(in);
            });
            if (replaced) file_store(call).remove(*replaced);
            announce_server(call);
            return ok(result);
          });

    route(router, s, {.method = delete_, .path = base, .right = Flag::ManageServerSettings},
          [picture](const ServerCall& call) {
            std::optional<std::string> replaced;
            const auto result = call.write([&](ServerScope& in) {
              // Passing no key and no URL clears the picture.
              replaced =
                  set_server_picture(in.db, in.server_id(), picture, std::nullopt, std::nullopt);
              return server_of(in);
            });
            // Unlike complete, this route works without a file store: the picture is cleared in
            // the database and the old object is simply left where it is.
            if (replaced && call.services().files) call.services().files->remove(*replaced);
            announce_server(call);
            return ok(result);
          });
  }

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/emojis"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& emoji : emojis_of(in.db, in.server_id())) {
              list.push_back(emoji_json(emoji, false));
            }
            return list;
          }));
        });

  // Every emoji of the servers the user is in, for conversations.
  route(router, s, {.method = get, .path = "/api/users/me/emojis"}, [](const ServerCall& call) {
    // This path has no server id, so it reads the database directly instead of through a server
    // scope.
    return ok(call.read_db([&](db::Database& db) {
      auto list = json::array();
      for (const auto& emoji : emojis_of_member(db, call.user_id())) {
        list.push_back(emoji_json(emoji, true));
      }
      return list;
    }));
  });

  route(router, s,
        {.method = post,
         .path = "/api/servers/{serverId}/emojis/upload-session",
         .json_body = true,
         .right = Flag::ManageCustomEmoji},
        [](const ServerCall& call) { return upload_session(call, kEmojiUpload); });

  route(router, s,
        {.method = post,
         .path = "/api/servers/{serverId}/emojis",
         .json_body = true,
         .right = Flag::ManageCustomEmoji},
        [](const ServerCall& call) {
          const auto name = emoji_name(call.body());
          // isAnimated is taken from the client as given and is not compared with the sniffed
          // type; when absent it is false.
          const bool animated = call.body().boolean("isAnimated").value_or(false);
          // The name is checked before the upload is inspected, so a taken name fails early. The
          // check is repeated inside the write.
          call.read([&](ServerScope& in) { require_free_name(in.db, in.server_id(), name); });
          const auto key = finished_upload(call, kEmojiUpload);
          const auto result = call.write([&](ServerScope& in) {
            // Checked again: another request may have taken the name meanwhile.
            require_free_name(in.db, in.server_id(), name);
            // The row also stores the server's name, taken from the viewer inside the write.
            EmojiRow emoji{rest::new_uuid(),
                           in.server_id(),
                           in.viewer.server.name,
                           name,
                           key,
                           file_store(call).object_url(key),
                           animated};
            // The caller is recorded as the emoji's creator.
            insert_emoji(in.db, emoji, call.user_id());
            return emoji_json(emoji, false);
          });
          announce_server(call);
          return created(result);
        });

  route(router, s,
        {.method = patch,
         .path = "/api/servers/{serverId}/emojis/{emojiId}",
         .json_body = true,
         .right = Flag::ManageCustomEmoji},
        [](const ServerCall& call) {
          const auto name = emoji_name(call.body());
          const auto result = call.write([&](ServerScope& in) {
            auto emoji = require_emoji(in, call.id("emojiId"));
            require_free_name(in.db, in.server_id(), name, emoji.id);
            rename_emoji(in.db, emoji.id, name);
            // The name is updated on the local copy so the response shows the rename without
            // reading the row again.
            emoji.name = name;
            return emoji_json(emoji, false);
          });
          announce_server(call);
          return ok(result);
        });

  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/emojis/{emojiId}",
         .right = Flag::ManageCustomEmoji},
        [](const ServerCall& call) {
          // The object key is returned from the write, and the stored file is removed only after
          // the row is gone. Without a file store, the row is deleted and the object is left
          // behind.
          const auto key = call.write([&](ServerScope& in) {
            const auto emoji = require_emoji(in, call.id("emojiId"));
            delete_emoji(in.db, emoji.id);
            return emoji.object_key;
          });
          if (call.services().files) call.services().files->remove(key);
          announce_server(call);
          return no_content(call);
        });
}

}  // namespace murvane::service::servers::routes
