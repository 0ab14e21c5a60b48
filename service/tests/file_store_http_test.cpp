/*
 * Drives file uploads through the running HTTP server: the avatar upload-session endpoint hands
 * back a signed multipart form, the client posts it to /files/upload, a complete call binds the
 * stored object to the user, and /files/<key> serves it back with type-dependent headers.
 * AccountFixture supplies the server, its data directory, a database count helper and request
 * helpers; SetUp registers one user whose bearer token authorises the API calls. Sessions can also
 * be made directly through services().files to control size limits, purpose and creation time.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "account_fixture.hpp"

namespace murvane::service {
namespace {

using testing::AccountFixture;
using testing::Form;
using json = nlohmann::json;
namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

// Eight header bytes followed by 100 bytes of 0x01, 108 bytes in all.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\x01');

class FileStoreHttpTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    const json grant = register_user("ada");
    // The bearer value and user id are reused by every API call and by sessions created directly.
    auth_ = bearer(grant["accessToken"].get<std::string>());
    user_id_ = grant["user"]["id"];
  }

  // By default announces the exact size of kPng, 108 bytes.
  json avatar_session(std::int64_t size = static_cast<std::int64_t>(kPng.size())) {
    const auto reply =
        call("POST", "/api/users/me/avatar/upload-session",
             json{{"fileName", "me.png"}, {"contentType", "image/png"}, {"size", size}}, auth_);
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return reply.body;
  }

  // Posts the form as the client does: every field in order, the file last.
  testing::JsonReply post_form(const json& session, const std::string& content,
                               const json& overrides = json::object()) {
    Form form;
    // An override replaces the value of a field the session already has; names not among the
    // session's fields are never sent.
    for (const auto& [name, value] : session["fields"].items()) {
      form.field(name, overrides.contains(name) ? overrides[name].get<std::string>()
                                                : value.get<std::string>());
    }
    form.file("file", "me.png", content, "image/png");
    return call_raw("POST", upload_target(session), form.finish(), form.header());
  }

  static std::string upload_target(const json& session) {
    const std::string url = session["uploadUrl"];
    // Keeps the path from "/files/" onward, since the raw request helpers take a path; if the URL
    // lacks "/files/", substr throws std::out_of_range.
    return url.substr(url.find("/files/"));
  }

  std::string auth_;
  std::string user_id_;
};

TEST_F(FileStoreHttpTest, AvatarRoundTrip) {
  const json session = avatar_session();
  const std::string base = "http://127.0.0.1:" + std::to_string(port());
  EXPECT_EQ(session["uploadUrl"], base + "/files/upload");
  const std::string key = session["objectKey"];
  EXPECT_EQ(session["publicUrl"], base + "/files/" + key);
  // Each signed field the form needs must be present as a string.
  for (const char* field : {"key", "Content-Type", "policy", "expires", "signature"}) {
    EXPECT_TRUE(session["fields"][field].is_string()) << field;
  }
  EXPECT_EQ(session["fields"]["Content-Type"], "image/png");

  // Not finished yet: completing is refused.
  auto reply = call("POST", "/api/users/me/avatar/complete", json{{"objectKey", key}}, auth_);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body["code"], "files.upload_invalid");

  reply = post_form(session, kPng);
  ASSERT_EQ(reply.status, 204u) << reply.raw.body;
  // The upload answer carries a wildcard CORS header.
  EXPECT_EQ(reply.raw.headers["Access-Control-Allow-Origin"], "*");
  // Stored under the generated key only.
  EXPECT_TRUE(fs::exists(temp_.path() / "data" / "files" / key));

  reply = call("POST", "/api/users/me/avatar/complete", json{{"objectKey", key}}, auth_);
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  // After completing, the user's avatar URL is the session's public URL.
  EXPECT_EQ(reply.body["avatarUrl"], session["publicUrl"]);

  const auto served = testing::request(port(), "GET", "/files/" + key);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200u);
  EXPECT_EQ(served->body, kPng);
  EXPECT_EQ(served->header(bhttp::field::content_type), "image/png");
  // A safe image is served inline, with the file name both plain and as UTF-8 filename*.
  EXPECT_EQ(served->header(bhttp::field::content_disposition),
            "inline; filename=\"me.png\"; filename*=UTF-8''me.png");
  EXPECT_EQ(served->headers["X-Content-Type-Options"], "nosniff");

  // The form is good for one file only.
  reply = post_form(session, kPng);
  // Reposting a form that has already stored a file gives 409.
  EXPECT_EQ(reply.status, 409u);
  EXPECT_EQ(reply.body["code"], "files.upload_used");

  // A second avatar replaces the first, whose file is removed.
  const json next = avatar_session();
  ASSERT_EQ(post_form(next, kPng).status, 204u);
  reply =
      call("POST", "/api/users/me/avatar/complete", json{{"objectKey", next["objectKey"]}}, auth_);
  ASSERT_EQ(reply.status, 200u);
  // Completing a second avatar deletes the first file from disk, and fetching it then gives 404.
  EXPECT_FALSE(fs::exists(temp_.path() / "data" / "files" / key));
  EXPECT_EQ(testing::request(port(), "GET", "/files/" + key)->status, 404u);

  // Deleting the avatar clears the URL to null.
  reply = call("DELETE", "/api/users/me/avatar", std::nullopt, auth_);
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body["avatarUrl"], nullptr);
}

TEST_F(FileStoreHttpTest, TamperedFormsAreRefused) {
  const json session = avatar_session();
  const std::string key = session["objectKey"];
  const std::string signature = session["fields"]["signature"];
  const json other = avatar_session();
  struct Case {
    const char* name;
    json overrides;
  };
  std::string flipped = signature;
  // Changes the first character to a different one: A becomes B, anything else becomes A.
  flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
  // Each change to a signed value, including a later expiry and a key with a path, must be refused
  // with 403.
  const Case cases[] = {
      {"signature", {{"signature", flipped}}},
      {"empty signature", {{"signature", ""}}},
      {"key of another form", {{"key", other["objectKey"]}}},
      {"content type", {{"Content-Type", "text/html"}}},
      {"expiry pushed", {{"expires", "99999999999"}}},
      {"policy of another form", {{"policy", other["fields"]["policy"]}}},
      {"key with a path", {{"key", "../../murvane.db"}}},
  };
  for (const auto& c : cases) {
    const auto reply = post_form(session, kPng, c.overrides);
    EXPECT_EQ(reply.status, 403u) << c.name << reply.raw.body;
    EXPECT_EQ(reply.body.value("code", ""), "files.signature_invalid") << c.name;
  }
  // None of the tampered posts stored a file or marked an upload as stored.
  EXPECT_FALSE(fs::exists(temp_.path() / "data" / "files" / key));
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads WHERE stored_at IS NOT NULL"), 0);
}

TEST_F(FileStoreHttpTest, ExpiredFormsAreRefused) {
  // Created 16 minutes ago with 15 minutes of validity, so it expired one minute before the post.
  const auto session = services().files.create_upload_session_at(
      files::UploadRequest{.purpose = "avatar",
                           .owner_user_id = user_id_,
                           .file_name = "me.png",
                           .content_type = "image/png",
                           .size = kPng.size(),
                           .max_bytes = 1024},
      std::chrono::minutes(15), std::chrono::system_clock::now() - std::chrono::minutes(16));
  const auto reply = post_form(session.to_json(), kPng);
  EXPECT_EQ(reply.status, 403u) << reply.raw.body;
  EXPECT_EQ(reply.body["code"], "files.upload_expired");
}

TEST_F(FileStoreHttpTest, TheSignedSizeLimitAnswers413) {
  const auto session =
      services().files.create_upload_session(files::UploadRequest{.purpose = "avatar",
                                                                  .owner_user_id = user_id_,
                                                                  .file_name = "me.png",
                                                                  .content_type = "image/png",
                                                                  .size = 10,
                                                                  .max_bytes = 10});
  // With size and max_bytes both 10, 11 bytes give 413 with maxBytes 10 and exactly 10 bytes are
  // accepted.
  auto reply = post_form(session.to_json(), std::string(11, 'x'));
  EXPECT_EQ(reply.status, 413u);
  EXPECT_EQ(reply.body["code"], "files.too_large");
  EXPECT_EQ(reply.body["metadata"]["maxBytes"], 10);
  EXPECT_EQ(post_form(session.to_json(), std::string(10, 'x')).status, 204u);

  // A small announcement does not open the form up to the limit.
  const auto announced =
      services().files.create_upload_session(files::UploadRequest{.purpose = "avatar",
                                                                  .owner_user_id = user_id_,
                                                                  .file_name = "me.png",
                                                                  .content_type = "image/png",
                                                                  .size = 4,
                                                                  .max_bytes = 1000});
  // Here the limit reported is the announced 4, not max_bytes 1000: 5 bytes are refused and 4
  // pass.
  reply = post_form(announced.to_json(), std::string(5, 'x'));
  EXPECT_EQ(reply.status, 413u);
  EXPECT_EQ(reply.body["metadata"]["maxBytes"], 4);
  EXPECT_EQ(post_form(announced.to_json(), std::string(4, 'x')).status, 204u);

  // The upload session itself refuses an announced size above the avatar limit.
  reply =
      call("POST", "/api/users/me/avatar/upload-session",
           json{{"fileName", "big.png"}, {"contentType", "image/png"}, {"size", 9 << 20}}, auth_);
  EXPECT_EQ(reply.status, 413u);
  EXPECT_EQ(reply.body["code"], "files.too_large");
  // An empty file is no avatar either, and a negative size is no size.
  reply = call("POST", "/api/users/me/avatar/upload-session",
               json{{"fileName", "empty.png"}, {"contentType", "image/png"}, {"size", 0}}, auth_);
  // A size of 0 also gets 413 files.too_large, while -1 is a validation error with 400.
  EXPECT_EQ(reply.status, 413u);
  EXPECT_EQ(reply.body["code"], "files.too_large");
  reply = call("POST", "/api/users/me/avatar/upload-session",
               json{{"fileName", "odd.png"}, {"contentType", "image/png"}, {"size", -1}}, auth_);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body["code"], "common.validation_failed");
  // Neither refused request left a row in uploads.
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads WHERE file_name IN ('empty.png', 'odd.png')"), 0);
}

TEST_F(FileStoreHttpTest, AMissingStorageAreaAnswers404) {
  const json session = avatar_session();
  // Removing the storage directory after the session exists turns the post into 404.
  fs::remove_all(temp_.path() / "data" / "files");
  const auto reply = post_form(session, kPng);
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.body["code"], "files.storage_unavailable");
}

TEST_F(FileStoreHttpTest, MalformedFormsAreRefused) {
  const json session = avatar_session();
  // A URL-encoded body is not the multipart form expected and gives 400.
  auto reply = call_raw("POST", "/files/upload", "key=x",
                        "Content-Type: application/x-www-form-urlencoded\r\n");
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body["code"], "files.form_invalid");

  Form form;
  form.field("key", session["objectKey"].get<std::string>());
  // form.body is sent without finish(), so the multipart body has no closing boundary.
  reply = call_raw("POST", "/files/upload", form.body, form.header());  // never closed
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body["code"], "files.form_invalid");

  Form no_file;
  for (const auto& [name, value] : session["fields"].items())
    no_file.field(name, value.get<std::string>());
  // All signed fields are there but no file part, which is also form_invalid.
  reply = call_raw("POST", "/files/upload", no_file.finish(), no_file.header());
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body["code"], "files.form_invalid");
}

TEST_F(FileStoreHttpTest, UploadSessionRequestsAreChecked) {
  struct Case {
    json body;
    const char* field;
  };
  // Each case must name the failing field in metadata: SVG and HTML types, a negative, string or
  // missing size, a 256-character name and a missing name.
  const Case cases[] = {
      {{{"fileName", "a.svg"}, {"contentType", "image/svg+xml"}, {"size", 10}}, "contentType"},
      {{{"fileName", "a.html"}, {"contentType", "text/html"}, {"size", 10}}, "contentType"},
      {{{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", -1}}, "size"},
      {{{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", "10"}}, "size"},
      {{{"fileName", "a.png"}, {"contentType", "image/png"}}, "size"},
      {{{"fileName", std::string(256, 'a')}, {"contentType", "image/png"}, {"size", 10}},
       "fileName"},
      {{{"contentType", "image/png"}, {"size", 10}}, "fileName"},
  };
  for (const auto& c : cases) {
    const auto reply = call("POST", "/api/users/me/avatar/upload-session", c.body, auth_);
    EXPECT_EQ(reply.status, 400u) << c.body.dump();
    EXPECT_EQ(reply.body["code"], "common.validation_failed") << c.body.dump();
    EXPECT_EQ(reply.body["metadata"]["field"], c.field) << c.body.dump();
  }
  // No refused request created an upload row, and without a token the endpoint answers 401.
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads"), 0);
  EXPECT_EQ(call("POST", "/api/users/me/avatar/upload-session",
                 json{{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 10}})
                .status,
            401u);
}

TEST_F(FileStoreHttpTest, UnsafeTypesAreServedAsDownloads) {
  // A document session may take text/html, which shows how unsafe types are served.
  const auto session =
      services().files.create_upload_session(files::UploadRequest{.purpose = "document",
                                                                  .owner_user_id = user_id_,
                                                                  .file_name = "päge\".html",
                                                                  .content_type = "text/html",
                                                                  .size = 20,
                                                                  .max_bytes = 100});
  ASSERT_EQ(post_form(session.to_json(), "<script>x</script>").status, 204u);
  const auto served = testing::request(port(), "GET", "/files/" + session.object_key);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200u);
  // HTML is sent as application/octet-stream, as an attachment and under a sandboxing CSP.
  EXPECT_EQ(served->header(bhttp::field::content_type), "application/octet-stream");
  EXPECT_EQ(served->header(bhttp::field::content_disposition),
            "attachment; filename=\"p_ge_.html\"; filename*=UTF-8''p%C3%A4ge%22.html");
  EXPECT_EQ(served->headers["Content-Security-Policy"], "default-src 'none'; sandbox");

  // An unknown key, a well-formed avatar key that was never stored, an encoded path step and the
  // upload path itself all give 404 on GET.
  for (const char* target : {"/files/unknown", "/files/avatar_0123456789abcdef0123456789abcdef",
                             "/files/..%2fmurvane.db", "/files/upload"}) {
    EXPECT_EQ(testing::request(port(), "GET", target)->status, 404u) << target;
  }
}

}  // namespace
}  // namespace murvane::service
