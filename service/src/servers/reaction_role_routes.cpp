// Reaction-role bindings: list, create and delete; the grants themselves
// follow reactions (reaction_role_follow).

#include "rest/ids.hpp"
#include "servers/emoji_store.hpp"
#include "servers/reaction_role_follow.hpp"
#include "servers/reaction_role_rules.hpp"
#include "servers/reaction_role_store.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

// Longest unicode emoji text, in code points (sequences run to several).
constexpr std::size_t kMaxEmojiChars = 16;

// Accepts "unicode:" followed by 1 to 16 code points with no control characters or spaces, or
// "custom:" followed by the UUID of an existing emoji. "unicode:" alone fails on length,
// "unicode:a b" fails on the space, and any other prefix fails. Prefixes are case-sensitive.
bool valid_emoji_key(db::Database& db, std::string_view key) {
  constexpr std::string_view kUnicode = "unicode:";
  constexpr std::string_view kCustom = "custom:";
  if (key.starts_with(kUnicode)) {
    const auto emoji = key.substr(kUnicode.size());
    const auto length = rest::utf8_length(emoji);
    return length > 0 && length <= kMaxEmojiChars && !rest::has_control_characters(emoji) &&
           emoji.find(' ') == std::string_view::npos;
  }
  if (key.starts_with(kCustom)) {
    const auto id = key.substr(kCustom.size());
    return is_uuid(id) && find_emoji(db, id).has_value();
  }
  return false;
}

// A missing or empty field reports "required". Otherwise the value must pass require_uuid.
std::string required_id(const rest::JsonBody& body, const char* field) {
  const auto value = body.text(field);
  if (!value || value->empty()) {
    rest::fail_validation(field, "required", std::string(field) + " is required.");
  }
  require_uuid(*value, field);
  return *value;
}

}  // namespace

void add_reaction_role_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  // A reaction's role change reaches the server's members like an
  // assignment made in the members list.
  set_reaction_role_announcer(s.db, [&s](const std::string& server_id) {
    // s is captured by reference, so each call uses this ServerServices' event hub to tell the
    // server's members that roles changed.
    s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
  });

  route(
      router, s,
      {.method = get, .path = "/api/servers/{serverId}/reaction-roles", .right = Flag::ManageRoles},
      [](const ServerCall& call) {
        // Needs ManageRoles and lists bindings oldest first, as reaction_roles_of orders them.
        return ok(call.read([&](ServerScope& in) {
          auto list = json::array();
          for (const auto& binding : reaction_roles_of(in.db, in.server_id())) {
            list.push_back(reaction_role_json(binding));
          }
          return list;
        }));
      });

  route(
      router, s,
      {.method = post,
       .path = "/api/servers/{serverId}/reaction-roles",
       .json_body = true,
       .right = Flag::ManageRoles},
      [](const ServerCall& call) {
        const auto& body = call.body();
        // The three ids are checked for shape before the write starts. Whether they exist is
        // checked inside it.
        const auto channel_id = required_id(body, "channelId");
        const auto message_id = required_id(body, "messageId");
        const auto role_id = required_id(body, "roleId");
        // The emoji key is optional at this stage and capped at 64 characters. A missing key is
        // refused later by binding_refusal as an invalid emoji, not as a missing field.
        const auto emoji_key = body.text("emojiKey", rest::TextRule{.max_chars = 64});
        const auto result = call.write([&](ServerScope& in) {
          // The row is built before the checks but inserted only if binding_refusal finds nothing.
          // An empty emoji key never reaches the insert, because emoji_key_valid is false.
          ReactionRoleRow binding{rest::new_uuid(),       in.server_id(), channel_id,    message_id,
                                  emoji_key.value_or(""), role_id,        call.user_id()};
          // The facts are gathered inside the write, so the checks and the insert see the same
          // state.
          BindingFacts facts;
          const auto channel = find_channel(in.db, in.server_id(), channel_id);
          facts.channel_in_server = channel.has_value();
          // Only a channel of type "text" can carry bindings.
          facts.channel_is_text = channel && channel->type == "text";
          facts.message_in_channel = channel_message_in(in.db, message_id, channel_id);
          facts.emoji_key_valid = emoji_key && valid_emoji_key(in.db, *emoji_key);
          if (const auto role = find_role(in.db, in.server_id(), role_id)) {
            facts.role_found = true;
            facts.role_is_default = role->is_system_default;
            facts.role_position = role->position;
          }
          facts.binder_is_owner = in.viewer.is_owner();
          facts.binder_rank = in.viewer.rank;
          // A duplicate is caught here with a 409. The schema's UNIQUE constraint on message,
          // emoji key and role backs this check.
          facts.already_bound = reaction_role_exists(in.db, message_id, binding.emoji_key, role_id);
          // binding_refusal checks in a fixed order, so the first failing fact decides the status
          // and code sent back.
          if (const auto refusal = binding_refusal(facts)) {
            fail(static_cast<bhttp::status>(refusal->status), refusal->code, refusal->message);
          }
          insert_reaction_role(in.db, binding);
          return reaction_role_json(binding);
        });
        // Answers 201 with the new binding's JSON.
        return created(result);
      });

  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/reaction-roles/{bindingId}",
         .right = Flag::ManageRoles},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // The lookup is scoped to this server, so a binding id from another server reads as
            // not found.
            const auto binding = find_reaction_role(in.db, in.server_id(), call.id("bindingId"));
            if (!binding) not_found("reaction_roles.not_found", "The binding was not found.");
            // Removing a binding is within reach of whoever could make it.
            const auto role = find_role(in.db, in.server_id(), binding->role_id);
            // Deleting needs the same reach as creating. If the role is no longer found, the rank
            // check is skipped and the binding is deleted.
            if (role && !binder_reaches(in.viewer.is_owner(), in.viewer.rank, role->position)) {
              fail(bhttp::status::forbidden, "servers.rank_too_low",
                   "You can only remove bindings of roles below your highest role.");
            }
            delete_reaction_role(in.db, binding->id);
          });
          return no_content(call);
        });
}

}  // namespace murvane::service::servers::routes
