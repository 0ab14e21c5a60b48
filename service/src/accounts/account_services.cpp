/*
 * These are the HTTP endpoints for accounts: registration, sign-in, handoff-code exchange,
 * refresh-token rotation, session listing and revocation, profile edits and avatar uploads. They
 * also register the file store's upload and download routes. AccountServices builds the token
 * codec, the auth guard and the file store from signing secrets kept in the database.
 * add_account_routes creates one shared AccountRoutes, and every handler it registers keeps that
 * object alive. Handlers first rate-limit or authenticate, then parse the JSON body and write
 * inside database transactions. After the commit they re-read the user, call the on_user_changed
 * or on_sessions_revoked callbacks, and delete replaced avatar files.
 */
#include "accounts/account_services.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "accounts/account_rules.hpp"
#include "accounts/handoff_codes.hpp"
#include "accounts/sessions.hpp"
#include "db/service_settings.hpp"
#include "http/api_error.hpp"
#include "legal/legal_catalog.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"

namespace murvane::service::accounts {

namespace fs = std::filesystem;
namespace bhttp = http::bhttp;
using http::ApiError;
using rest::JsonBody;
using rest::TextRule;

// Members are built in the order the class declares them. settings comes before codec, so codec
// can read settings.access_token_ttl; the parameter has already been moved from by then. guard
// then uses the finished codec.
AccountServices::AccountServices(db::Database& database, const fs::path& data_dir,
                                 AccountSettings account_settings)
    : db(database),
      settings(std::move(account_settings)),
      codec(db::get_or_create_secret(database, "access_token_signing_key"),
            settings.access_token_ttl),
      guard(database, codec),
      files(database, data_dir / "files",
            db::get_or_create_secret(database, "file_store_signing_key"), settings.public_url) {
  std::error_code ec;
  // The directory is made owner-only only when this call creates it, so an existing directory
  // keeps its permissions. On failure ec takes the error, the call returns false and chmod is
  // skipped.
  if (fs::create_directory(files.root(), ec)) ::chmod(files.root().c_str(), S_IRWXU);
}

namespace {

constexpr std::size_t kAuthBodyLimit = 16 * 1024;
constexpr std::size_t kSmallBodyLimit = 16 * 1024;
constexpr std::size_t kUserAgentMax = 512;

// The std::less<> comparator allows lookups without building a std::string key.
const std::set<std::string, std::less<>> kAvatarTypes{"image/png", "image/jpeg", "image/gif",
                                                      "image/webp"};

std::string address_of(const http::RequestContext& context) {
  return context.remote.address().to_string();
}

ClientInfo client_info(const http::RequestContext& context) {
  // A missing header gives an empty agent. The agent is cut to 512 bytes, and any control
  // character discards it completely instead of storing it.
  std::string agent(context.request[bhttp::field::user_agent]);
  if (agent.size() > kUserAgentMax) agent.resize(kUserAgentMax);
  if (rest::has_control_characters(agent)) agent.clear();
  return ClientInfo{std::move(agent), address_of(context)};
}

http::StringResponse no_content(const http::RequestContext& context) {
  http::StringResponse response{bhttp::status::no_content, context.request.version()};
  // Responses with no body are still marked no-store so they are not cached.
  response.set(bhttp::field::cache_control, "no-store");
  response.prepare_payload();
  return response;
}

http::StringResponse ok(const nlohmann::json& body) {
  return http::json_response(bhttp::status::ok, body);
}

// The session list sends JSON null for an unknown user agent, address or label instead of an empty
// string.
nlohmann::json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Request bodies that may be empty ("{}" is sent, but nothing is fine too).
JsonBody optional_body(const http::Request& request) {
  if (request.body().empty()) return JsonBody(nlohmann::json::object());
  return JsonBody::parse(request);
}

// This object must already be owned by a std::shared_ptr before add() runs, because
// shared_from_this() throws std::bad_weak_ptr otherwise; add_account_routes makes sure of this.
class AccountRoutes : public std::enable_shared_from_this<AccountRoutes> {
 public:
  explicit AccountRoutes(AccountServices& services) : s_(services) {}

  void add(http::Router& router) {
    const http::RouteOptions auth_limit{.max_body_bytes = kAuthBodyLimit};
    const http::RouteOptions small_limit{.max_body_bytes = kSmallBodyLimit};
    // Every handler holds the routes object, which therefore lives as long
    // as the router.
    const auto self = shared_from_this();
    // This turns a member-function pointer into a router handler that calls it on the shared
    // instance.
    const auto bind = [self](http::Response (AccountRoutes::*method)(const http::RequestContext&)) {
      return [self, method](const http::RequestContext& context) {
        return ((*self).*method)(context);
      };
    };
    router.add(bhttp::verb::post, "/api/auth/register", bind(&AccountRoutes::register_user),
               auth_limit);
    router.add(bhttp::verb::post, "/api/auth/login", bind(&AccountRoutes::login), auth_limit);
    router.add(bhttp::verb::post, "/api/auth/handoff/exchange",
               bind(&AccountRoutes::exchange_handoff), auth_limit);
    router.add(bhttp::verb::post, "/api/auth/refresh", bind(&AccountRoutes::refresh), auth_limit);
    // Routes given no RouteOptions use the router's default body limit.
    router.add(bhttp::verb::get, "/api/auth/sessions", bind(&AccountRoutes::sessions));
    router.add(bhttp::verb::delete_, "/api/auth/sessions/{sessionId}",
               bind(&AccountRoutes::revoke_session_route), small_limit);
    router.add(bhttp::verb::post, "/api/auth/sessions/revoke-others",
               bind(&AccountRoutes::revoke_others), small_limit);
    // The legal catalog is public: it has no guard and no rate limit.
    router.add(bhttp::verb::get, "/api/legal/catalog", [](const http::RequestContext&) {
      return http::Response(ok(legal::legal_catalog_json()));
    });
    router.add(bhttp::verb::get, "/api/users/me", bind(&AccountRoutes::get_me));
    router.add(bhttp::verb::patch, "/api/users/me", bind(&AccountRoutes::update_me), small_limit);
    router.add(bhttp::verb::post, "/api/users/me/avatar/upload-session",
               bind(&AccountRoutes::avatar_upload_session), small_limit);
    router.add(bhttp::verb::post, "/api/users/me/avatar/complete",
               bind(&AccountRoutes::avatar_complete), small_limit);
    router.add(bhttp::verb::delete_, "/api/users/me/avatar", bind(&AccountRoutes::avatar_delete),
               small_limit);
    // The file routes pass the raw context to the file store. This lambda applies no guard or rate
    // limit, and uploads get the store's own larger body limit.
    router.add(
        bhttp::verb::post, "/files/upload",
        [self](const http::RequestContext& context) {
          return self->s_.files.handle_upload(context);
        },
        http::RouteOptions{.max_body_bytes = files::FileStore::kUploadBodyLimit});
    router.add(bhttp::verb::get, "/files/{objectKey}", [self](const http::RequestContext& context) {
      return self->s_.files.handle_download(context);
    });
    // The preflight answer allows any origin to POST and lets the browser cache the answer for 600
    // seconds.
    router.add(
        bhttp::verb::options, "/files/upload",
        [](const http::RequestContext& context) -> http::Response {
          // Preflight for browsers that send one before the form POST.
          http::StringResponse response{bhttp::status::no_content, context.request.version()};
          response.set(bhttp::field::access_control_allow_origin, "*");
          response.set(bhttp::field::access_control_allow_methods, "POST");
          response.set(bhttp::field::access_control_max_age, "600");
          response.prepare_payload();
          return response;
        });
  }

 private:
  void limit_address(const http::RequestContext& context) {
    // Registration, login, handoff exchange and refresh all use the same "auth:<address>" key, so
    // they share one budget for each client address.
    s_.limiter.enforce("auth:" + address_of(context), s_.settings.auth_per_address);
  }

  rest::AuthenticatedUser signed_in(const http::RequestContext& context, bool limited) {
    auto who = s_.guard.authenticate(context.request);
    // Read-only routes pass false, so only writing routes charge the "user:<id>" budget.
    if (limited) s_.limiter.enforce("user:" + who.user_id, s_.settings.per_user);
    return who;
  }

  // This pairs a freshly signed access token for the session with the refresh token the caller
  // already issued.
  nlohmann::json grant(const User& user, const std::string& session_id,
                       const std::string& refresh_token) const {
    return {{"user", current_user_json(user)},
            {"accessToken", s_.codec.issue(user.id, session_id)},
            {"refreshToken", refresh_token}};
  }

  User load_user(std::string_view user_id) const {
    auto user = find_user(s_.db, user_id);
    // A missing user is reported as 401 instead of 404, so the client treats its session as over.
    if (!user) {
      throw ApiError(bhttp::status::unauthorized, "auth.session_user_unavailable",
                     "The account of this session no longer exists.");
    }
    return std::move(*user);
  }

  void changed(const User& user) {
    if (s_.on_user_changed) s_.on_user_changed(user);
  }

  void sessions_revoked(const std::vector<std::string>& session_ids) {
    // An empty id list and an unset callback are both skipped.
    if (!session_ids.empty() && s_.on_sessions_revoked) s_.on_sessions_revoked(session_ids);
  }

  // POST /api/auth/register
  http::Response register_user(const http::RequestContext& context) {
    // The limit is charged before parsing, so malformed bodies also count against the address.
    limit_address(context);
    const auto body = JsonBody::parse(context.request);

    std::string username = body.required_text("username", TextRule{.max_chars = 256});
    // Only ASCII A-Z are lowered (+32), so "Alice" registers as "alice". Other bytes are left as
    // they are and then fail the username check.
    std::transform(username.begin(), username.end(), username.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    if (!is_valid_username(username)) {
      throw ApiError(
          bhttp::status::bad_request, "auth.username_invalid",
          "Usernames are 3-32 lower-case letters, digits and single . _ - between "
          "them.",
          {{"field", "username"}, {"minLength", kUsernameMin}, {"maxLength", kUsernameMax}});
    }
    std::string display_name =
        body.text("displayName", TextRule{.max_chars = kDisplayNameMax}).value_or("");
    if (display_name.empty()) display_name = username;

    // The parser allows up to 512 characters, and is_valid_email then enforces the 254-character
    // limit.
    const std::string email = body.required_text("email", TextRule{.max_chars = 512});
    if (!is_valid_email(email)) {
      throw ApiError(bhttp::status::bad_request, "auth.email_invalid",
                     "Enter a valid email address.", {{"field", "email"}});
    }
    // trim is false, so leading and trailing spaces are part of the password.
    const std::string password = body.required_text(
        "password", TextRule{.max_chars = kPasswordMax, .min_chars = kPasswordMin, .trim = false});

    std::set<std::pair<std::string, std::string>> accepted;
    if (const auto* list = body.array("acceptedLegalDocuments", 32)) {
      for (const auto& entry : *list) {
        if (!entry.is_object() || !entry.contains("slug") || !entry.contains("version")) {
          rest::fail_validation("acceptedLegalDocuments", "type",
                                "Each accepted document needs a slug and a version.");
        }
        // Pairs are kept in a set, so duplicate entries collapse into one.
        accepted.emplace(
            rest::checked_text(entry["slug"], "acceptedLegalDocuments.slug", {}),
            rest::checked_text(entry["version"], "acceptedLegalDocuments.version", {}));
      }
    }
    auto missing = nlohmann::json::array();
    // Each required document must be accepted at its current version. An accepted older version
    // still counts as missing; for example, accepting "terms" at "1" when "2" is current lists
    // "terms" in missing.
    for (const auto& document : legal::legal_documents()) {
      if (document.required_for_registration &&
          !accepted.contains({document.slug, document.version})) {
        missing.push_back(document.slug);
      }
    }
    if (!missing.empty()) {
      throw ApiError(bhttp::status::bad_request, "auth.legal_documents_required",
                     "Accept every current agreement to register.", {{"missing", missing}});
    }

    // Hashing is slow on purpose; do it before taking the database.
    const std::string hash = hash_password(password, s_.settings.password_cost);
    std::string user_id;
    IssuedSession session;
    // The user row, the acceptances and the first session are written in one transaction.
    s_.db.transaction([&](db::Database& tx) {
      user_id = insert_user(tx, NewUser{username, display_name, email, hash});
      // All acceptances share one timestamp, and only the required documents are recorded, even if
      // the client listed others.
      const std::string now = rest::now_iso();
      for (const auto& document : legal::legal_documents()) {
        if (!document.required_for_registration) continue;
        tx.prepare(
              "INSERT INTO legal_acceptances (user_id, slug, version, accepted_at) "
              "VALUES (?, ?, ?, ?)")
            .bind(1, user_id)
            .bind(2, document.slug)
            .bind(3, document.version)
            .bind(4, now)
            .run();
      }
      session = create_session(tx, user_id, client_info(context), s_.settings.refresh_token_ttl);
    });
    // The user is re-read after the commit, so the response shows the stored row.
    return ok(grant(load_user(user_id), session.session_id, session.refresh_token));
  }

  // POST /api/auth/login
  http::Response login(const http::RequestContext& context) {
    limit_address(context);
    const auto body = JsonBody::parse(context.request);
    const auto identifier = body.text("identifier", TextRule{.max_chars = 512});
    const auto password = body.text("password", TextRule{.max_chars = kPasswordMax, .trim = false});
    // A missing field and an empty field get the same error.
    if (!identifier || identifier->empty() || !password || password->empty()) {
      throw ApiError(bhttp::status::bad_request, "auth.credential_required",
                     "Enter your username or email and your password.");
    }
    const auto user = find_user_by_identifier(s_.db, *identifier);
    std::string hash;
    if (user) {
      s_.db.with_connection([&](db::Database& conn) {
        auto stmt = conn.prepare("SELECT password_hash FROM users WHERE id = ?");
        stmt.bind(1, user->id);
        if (stmt.step()) hash = stmt.column_text(0);
      });
    }
    if (!user || !verify_password(hash, *password)) {
      // An unknown identifier still pays for one password verification, so it takes about as long
      // as a wrong password.
      if (!user) verify_against_dummy(*password, s_.settings.password_cost);
      throw ApiError(bhttp::status::unauthorized, "auth.invalid_credentials",
                     "The username or password is incorrect.");
    }
    // The ban is checked only after the password matched, so a wrong password never shows whether
    // an account is banned.
    if (user->platform_banned) throw rest::platform_banned_error();
    IssuedSession session;
    s_.db.transaction([&](db::Database& tx) {
      session = create_session(tx, user->id, client_info(context), s_.settings.refresh_token_ttl);
    });
    return ok(grant(*user, session.session_id, session.refresh_token));
  }

  // POST /api/auth/handoff/exchange
  http::Response exchange_handoff(const http::RequestContext& context) {
    limit_address(context);
    const auto body = JsonBody::parse(context.request);
    const auto code = body.text("code", TextRule{.max_chars = 256});
    if (!code || code->empty()) {
      throw ApiError(bhttp::status::bad_request, "auth.handoff_code_required",
                     "A handoff code is required.");
    }
    std::optional<User> user;
    IssuedSession session;
    // Redeeming the code, loading the user and creating the session share one transaction.
    s_.db.transaction([&](db::Database& tx) {
      const auto user_id = redeem_handoff_code(tx, *code);
      if (!user_id) {
        throw ApiError(bhttp::status::bad_request, "auth.handoff_code_invalid",
                       "This sign-in code is invalid or has expired.");
      }
      user = find_user(tx, *user_id);
      // A code whose user no longer exists gets the same error as a bad code, so the client cannot
      // tell the two cases apart.
      if (!user) {
        throw ApiError(bhttp::status::bad_request, "auth.handoff_code_invalid",
                       "This sign-in code is invalid or has expired.");
      }
      if (user->platform_banned) throw rest::platform_banned_error();
      session = create_session(tx, user->id, client_info(context), s_.settings.refresh_token_ttl);
    });
    return ok(grant(*user, session.session_id, session.refresh_token));
  }

  // POST /api/auth/refresh
  http::Response refresh(const http::RequestContext& context) {
    limit_address(context);
    const auto body = JsonBody::parse(context.request);
    const auto token = body.text("token", TextRule{.max_chars = 512});
    const auto invalid = [] {
      return ApiError(bhttp::status::unauthorized, "auth.refresh_token_invalid",
                      "The session has ended. Sign in again.");
    };
    if (!token || token->empty()) throw invalid();
    // Any status other than rotated ends in 401. Only a reused token also revokes the session and
    // notifies the callback.
    const auto result =
        rotate_refresh_token(s_.db, *token, client_info(context), s_.settings.refresh_token_ttl);
    // A spent token came back: the session is taken as stolen and is over for
    // every holder.
    if (result.status == RefreshStatus::reused) sessions_revoked({result.session_id});
    if (result.status != RefreshStatus::rotated) throw invalid();
    const User user = load_user(result.user_id);
    // The ban is checked after the rotation has already happened.
    if (user.platform_banned) throw rest::platform_banned_error();
    return ok(grant(user, result.session_id, result.refresh_token));
  }

  // The session the client calls its own: the one of the X-Refresh-Token
  // header when it names one of the user's sessions, else the access token's.
  std::string current_session(const http::RequestContext& context,
                              const rest::AuthenticatedUser& who,
                              const std::vector<SessionInfo>& sessions) const {
    const auto header = context.request.find("X-Refresh-Token");
    if (header != context.request.end()) {
      // The header is honoured only when its token maps to one of this user's listed sessions, so
      // a token from another account cannot mark its session as current.
      const auto id = session_of_refresh_token(s_.db, rest::trim(header->value()));
      if (id && std::any_of(sessions.begin(), sessions.end(),
                            [&](const SessionInfo& session) { return session.id == *id; })) {
        return *id;
      }
    }
    return who.session_id;
  }

  // GET /api/auth/sessions
  http::Response sessions(const http::RequestContext& context) {
    // Listing sessions is read-only, so it is not charged to the per-user limit.
    const auto who = signed_in(context, false);
    const auto list = list_sessions(s_.db, who.user_id);
    const std::string current = current_session(context, who, list);
    auto out = nlohmann::json::array();
    for (const auto& session : list) {
      // deviceLabel is null when device_label recognises neither an app nor a system.
      out.push_back({{"id", session.id},
                     {"deviceLabel", text_or_null(device_label(session.user_agent))},
                     {"userAgent", text_or_null(session.user_agent)},
                     {"ipAddress", text_or_null(session.ip_address)},
                     {"lastSeenAt", session.last_seen_at},
                     {"createdAt", session.created_at},
                     {"isCurrent", session.id == current}});
    }
    return ok(out);
  }

  // DELETE /api/auth/sessions/{sessionId}
  http::Response revoke_session_route(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    // The route template always supplies sessionId, so at() finds it.
    const std::string& session_id = context.params.at("sessionId");
    // Revocation is limited to the caller's own sessions. Another user's id gives the same 404 as
    // an unknown one.
    if (!revoke_session(s_.db, who.user_id, session_id)) {
      throw ApiError(bhttp::status::not_found, "auth.session_not_found",
                     "This session was not found.");
    }
    sessions_revoked({session_id});
    return no_content(context);
  }

  // POST /api/auth/sessions/revoke-others
  http::Response revoke_others(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    (void)optional_body(context.request);
    const auto list = list_sessions(s_.db, who.user_id);
    // The session the client calls its own, as current_session works it out, is the one kept.
    const auto revoked =
        revoke_other_sessions(s_.db, who.user_id, current_session(context, who, list));
    sessions_revoked(revoked);
    return ok({{"revokedCount", revoked.size()}});
  }

  // GET /api/users/me
  http::Response get_me(const http::RequestContext& context) {
    const auto who = signed_in(context, false);
    return ok(current_user_json(load_user(who.user_id)));
  }

  // PATCH /api/users/me: any of the presence, profile and privacy fields.
  http::Response update_me(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    const auto body = JsonBody::parse(context.request);
    // Each field is optional, and a field that is absent leaves its column as it is.
    const auto status = body.text("status", TextRule{.max_chars = 16});
    if (status && !is_presence(*status)) {
      rest::fail_validation("status", "value", "status must be online, idle, dnd or offline.",
                            {{"allowed", {"online", "idle", "dnd", "offline"}}});
    }
    const auto display_name =
        body.text("displayName", TextRule{.max_chars = kDisplayNameMax, .min_chars = 1});
    const auto about_me =
        body.text("aboutMe", TextRule{.max_chars = kAboutMeMax, .allow_line_breaks = true});
    // A clear flag takes precedence over any new text sent in the same request.
    const bool clear_about_me = body.boolean("clearAboutMe").value_or(false);
    const auto pronouns = body.text("pronouns", TextRule{.max_chars = kPronounsMax});
    const bool clear_pronouns = body.boolean("clearPronouns").value_or(false);
    const auto allow_dms = body.boolean("allowDirectMessagesFromNonFriends");

    s_.db.transaction([&](db::Database& tx) {
      // Column names come only from the literals below. An empty value is written as NULL, so
      // sending aboutMe "" clears it just as clearAboutMe does.
      const auto set = [&](const char* column, const std::optional<std::string>& value) {
        auto stmt = tx.prepare(std::string("UPDATE users SET ") + column + " = ? WHERE id = ?");
        if (value && !value->empty()) {
          stmt.bind(1, *value);
        } else {
          stmt.bind_null(1);
        }
        stmt.bind(2, who.user_id).run();
      };
      // All present fields are written in one transaction, so a failed write leaves none of them
      // applied.
      if (status) set("status", status);
      if (display_name) set("display_name", display_name);
      if (clear_about_me) {
        set("about_me", std::nullopt);
      } else if (about_me) {
        set("about_me", about_me);
      }
      if (clear_pronouns) {
        set("pronouns", std::nullopt);
      } else if (pronouns) {
        set("pronouns", pronouns);
      }
      if (allow_dms) {
        tx.prepare("UPDATE users SET allow_dms_from_non_friends = ? WHERE id = ?")
            .bind(1, static_cast<std::int64_t>(*allow_dms ? 1 : 0))
            .bind(2, who.user_id)
            .run();
      }
    });
    // The user is re-read after the commit so that both the broadcast and the response carry the
    // stored values.
    const User user = load_user(who.user_id);
    changed(user);
    return ok(current_user_json(user));
  }

  // POST /api/users/me/avatar/upload-session
  http::Response avatar_upload_session(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    const auto body = JsonBody::parse(context.request);
    const std::string file_name = body.required_text("fileName", TextRule{.max_chars = 255});
    const std::string content_type = body.required_text("contentType", TextRule{.max_chars = 127});
    if (!kAvatarTypes.contains(content_type)) {
      rest::fail_validation("contentType", "unsupported",
                            "Avatars must be PNG, JPEG, GIF or WebP images.",
                            {{"allowed", kAvatarTypes}});
    }
    // Negative values are refused by the integer bounds here, and an absent size is reported as
    // required.
    const auto size = body.integer("size", 0, INT64_MAX);
    if (!size) rest::fail_validation("size", "required", "size is required.");
    // An empty file is no picture; it is refused as attachments are.
    if (*size < 1 || static_cast<std::uint64_t>(*size) > s_.settings.avatar_max_bytes) {
      throw ApiError(bhttp::status::payload_too_large, "files.too_large",
                     *size < 1 ? "The file is empty." : "The file is larger than allowed.",
                     {{"maxBytes", s_.settings.avatar_max_bytes}});
    }
    // The upload session is tied to the avatar purpose, this owner and the avatar size limit;
    // avatar_complete later checks the purpose and owner.
    const auto session = s_.files.create_upload_session(
        files::UploadRequest{.purpose = "avatar",
                             .owner_user_id = who.user_id,
                             .file_name = file_name,
                             .content_type = content_type,
                             .size = static_cast<std::uint64_t>(*size),
                             .max_bytes = s_.settings.avatar_max_bytes});
    return ok(session.to_json());
  }

  // POST /api/users/me/avatar/complete
  http::Response avatar_complete(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    const auto body = JsonBody::parse(context.request);
    const std::string key = body.required_text("objectKey", TextRule{.max_chars = 64});
    // Only a stored object with purpose "avatar" owned by this same user is accepted.
    if (!s_.files.find_stored(key, "avatar", who.user_id)) {
      throw ApiError(bhttp::status::bad_request, "files.upload_invalid",
                     "This upload was not found or is not finished.", {{"field", "objectKey"}});
    }
    const std::string url = s_.files.object_url(key);
    std::string previous;
    // Reading the previous key and replacing it happen in one transaction, so the old key read
    // here is the one that was replaced.
    s_.db.transaction([&](db::Database& tx) {
      auto old = tx.prepare("SELECT avatar_object_key FROM users WHERE id = ?");
      old.bind(1, who.user_id);
      if (old.step()) previous = old.column_text(0);
      tx.prepare("UPDATE users SET avatar_url = ?, avatar_object_key = ? WHERE id = ?")
          .bind(1, url)
          .bind(2, key)
          .bind(3, who.user_id)
          .run();
    });
    // The old object is deleted only after the commit and only when the key changed, so completing
    // the same key twice keeps the current picture.
    if (!previous.empty() && previous != key) s_.files.remove(previous);
    const User user = load_user(who.user_id);
    changed(user);
    return ok(current_user_json(user));
  }

  // DELETE /api/users/me/avatar
  http::Response avatar_delete(const http::RequestContext& context) {
    const auto who = signed_in(context, true);
    std::string previous;
    s_.db.transaction([&](db::Database& tx) {
      auto old = tx.prepare("SELECT avatar_object_key FROM users WHERE id = ?");
      old.bind(1, who.user_id);
      if (old.step()) previous = old.column_text(0);
      tx.prepare("UPDATE users SET avatar_url = NULL, avatar_object_key = NULL WHERE id = ?")
          .bind(1, who.user_id)
          .run();
    });
    // The file is deleted only after the row no longer points to it.
    if (!previous.empty()) s_.files.remove(previous);
    const User user = load_user(who.user_id);
    changed(user);
    return ok(current_user_json(user));
  }

  AccountServices& s_;
};

}  // namespace

void add_account_routes(http::Router& router, AccountServices& services) {
  // The routes object is owned by the handler lambdas alone through their shared pointers, which
  // is why it is created with make_shared before add() runs.
  std::make_shared<AccountRoutes>(services)->add(router);
}

}  // namespace murvane::service::accounts
