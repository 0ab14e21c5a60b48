// Categories, channels, the channel layout and the allow/deny rules of
// categories and channels.

#include <map>
#include <set>

#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"
#include "servers/structure_store.hpp"

namespace murvane::service::servers::routes {

namespace {

// A single PUT may carry at most 200 allow/deny rules for one surface.
constexpr std::size_t kMaxRules = 200;
// Each of the categories and channels lists may hold up to 2000 entries; the route also caps the
// body at 512 KiB.
constexpr std::size_t kMaxLayoutEntries = 2000;

// Fired for channel and category edits and for rule replacements alike; clients then refetch the
// layout.
void announce_layout(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ChannelLayoutChanged", {{"serverId", server_id}});
}

// An empty topic string becomes nullopt, the same as an absent topic. Sending "" therefore clears
// the topic.
std::optional<std::string> topic_of(const rest::JsonBody& body) {
  auto topic = body.text("topic", rest::TextRule{.max_chars = kTopicMax});
  if (topic && topic->empty()) return std::nullopt;
  return topic;
}

// Resolves a channel of the viewer's server, with category and channel rules applied for the
// viewer. An id from another server answers the same 404.
ChannelRow require_channel(db::Database& db, const Viewer& viewer, const std::string& channel_id) {
  auto channel = find_channel(db, viewer.server.id, channel_id);
  // A channel the viewer cannot see answers as if it did not exist.
  if (!channel || !has(channel_rights(db, viewer, *channel), Flag::ViewChannel)) {
    not_found("servers.channel_not_found", "The channel was not found.");
  }
  return std::move(*channel);
}

// Unlike require_channel, this checks no visibility: any member can resolve any category of the
// server.
CategoryRow require_category(db::Database& db, const Viewer& viewer,
                             const std::string& category_id) {
  auto category = find_category(db, viewer.server.id, category_id);
  if (!category) not_found("servers.category_not_found", "The category was not found.");
  return std::move(*category);
}

// extra defaults to JSON null, which is replaced by an empty object. The "reason" key is always
// set and overwrites any reason passed in extra.
[[noreturn]] void layout_invalid(std::string reason, std::string message, json extra = {}) {
  json metadata = extra.is_object() ? std::move(extra) : json::object();
  metadata["reason"] = std::move(reason);
  fail(bhttp::status::bad_request, "servers.layout_invalid", std::move(message),
       std::move(metadata));
}

// Accepted positions run from 0 to 2^53 = 9,007,199,254,740,992. Beyond that, integers can no
// longer all be held exactly as JSON numbers in double precision. Floats and strings are refused.
std::int64_t layout_position(const json& entry) {
  const auto it = entry.find("position");
  if (it == entry.end() || !it->is_number_integer()) {
    layout_invalid("position", "Every layout entry needs a whole-number position.");
  }
  const auto position = it->get<std::int64_t>();
  if (position < 0 || position > (std::int64_t{1} << 53)) {
    layout_invalid("position", "A layout position is out of range.");
  }
  return position;
}

// Also checks that the entry is an object. It runs before layout_position on every entry, so a
// non-object entry is reported as "entry", not as "position".
std::string layout_id(const json& entry) {
  if (!entry.is_object()) layout_invalid("entry", "Every layout entry must be an object.");
  const auto it = entry.find("id");
  if (it == entry.end() || !it->is_string() || !is_uuid(it->get_ref<const std::string&>())) {
    layout_invalid("id", "Every layout entry needs a valid id.");
  }
  return it->get<std::string>();
}

std::vector<OverrideRule> parse_rules(db::Database& db, const Viewer& viewer,
                                      const rest::JsonBody& body) {
  const json* list = body.array("overrides", kMaxRules);
  if (!list) rest::fail_validation("overrides", "required", "overrides is required.");
  // Every rule error answers 400 servers.override_invalid with the entry's index and a reason.
  // This lets the client point at the failing rule.
  const auto invalid = [](std::size_t index, std::string reason, std::string message) {
    fail(bhttp::status::bad_request, "servers.override_invalid", std::move(message),
         {{"index", index}, {"reason", std::move(reason)}});
  };
  std::vector<OverrideRule> rules;
  // Keyed by target type and id. Everyone rules have an empty id, so two everyone rules collide,
  // and so do an everyone rule and a rule on the default role.
  std::set<std::pair<TargetType, std::string>> seen;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    if (!entry.is_object()) invalid(i, "entry", "Every rule must be an object.");
    OverrideRule rule;
    const auto type = entry.find("targetType");
    const auto parsed_type = type != entry.end() && type->is_string()
                                 ? target_type_from_name(type->get_ref<const std::string&>())
                                 : std::nullopt;
    if (!parsed_type) invalid(i, "targetType", "targetType must be Everyone, Role or Member.");
    rule.target_type = *parsed_type;
    const auto id_field = [&](const char* field) -> std::string {
      const auto it = entry.find(field);
      if (it == entry.end() || !it->is_string() || !is_uuid(it->get_ref<const std::string&>())) {
        invalid(i, field, std::string(field) + " must be a valid id.");
      }
      return it->get<std::string>();
    };
    if (rule.target_type == TargetType::Role) {
      rule.target_id = id_field("targetRoleId");
      // The role must belong to this server; a role id from another server is "not found".
      const auto role = find_role(db, viewer.server.id, rule.target_id);
      if (!role) invalid(i, "targetRoleId", "The role was not found.");
      // A rule on the default role is the everyone rule.
      if (role->is_system_default) {
        rule.target_type = TargetType::Everyone;
        rule.target_id.clear();
      }
    } else if (rule.target_type == TargetType::Member) {
      rule.target_id = id_field("targetUserId");
      // Member rules may only name current members of this server.
      if (!is_member(db, viewer.server.id, rule.target_id)) {
        invalid(i, "targetUserId", "The member was not found.");
      }
    }
    // A missing or null list counts as no flags, so a rule may allow and deny nothing.
    const auto flags = [&](const char* field) -> PermissionSet {
      const auto it = entry.find(field);
      if (it == entry.end() || it->is_null()) return 0;
      const auto set = from_json_list(*it);
      if (!set) invalid(i, field, std::string(field) + " must be a list of permission names.");
      return *set;
    };
    rule.allow = flags("allowPermissions");
    rule.deny = flags("denyPermissions");
    // Example: allowing and denying the same flag leaves a non-zero AND, and the rule is refused
    // with reason "overlap".
    if (rule.allow & rule.deny) {
      invalid(i, "overlap", "A permission cannot be both allowed and denied.");
    }
    if (has(rule.allow | rule.deny, Flag::Administrator)) {
      invalid(i, "administrator", "Administrator is a server-wide permission only.");
    }
    // Nobody hands out on a surface what they do not hold server-wide.
    if (!viewer.is_owner() && ((rule.allow | rule.deny) & ~viewer.permissions)) {
      fail(bhttp::status::forbidden, "servers.forbidden",
           "A rule can only name permissions you hold yourself.", {{"index", i}});
    }
    // The check comes after the default role is rewritten to Everyone, so both spellings of the
    // everyone rule count as the same target.
    if (!seen.emplace(rule.target_type, rule.target_id).second) {
      invalid(i, "duplicate", "Each target can have only one rule on a surface.");
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// One channel's new place: no category_id means top level; position is the validated number.
struct Placement {
  std::optional<std::string> category_id;
  std::int64_t position;
};

// Ordered maps keyed by id. The duplicate checks use them, and the writes later walk them in id
// order.
struct Layout {
  std::map<std::string, std::int64_t> categories;
  std::map<std::string, Placement> channels;
};

// A new layout of the whole tree, checked against the server's categories and
// channels: nothing may be unknown, nested, named twice or left out.
Layout checked_layout(db::Database& db, std::string_view server_id, const json& categories,
                      const json& channels) {
  // The server's category and channel ids are read once and compared against both lists.
  std::set<std::string> known_categories;
  for (const auto& category : categories_of(db, server_id)) known_categories.insert(category.id);
  std::set<std::string> known_channels;
  for (const auto& channel : channels_of(db, server_id)) known_channels.insert(channel.id);

  Layout layout;
  for (const auto& entry : categories) {
    const auto id = layout_id(entry);
    // Categories are never nested, so any non-null categoryId on a category entry is refused.
    if (entry.contains("categoryId") && !entry["categoryId"].is_null()) {
      layout_invalid("nested", "A category cannot sit inside another category.", {{"id", id}});
    }
    // A channel id sent in the categories list gets the more specific reason "not_a_category".
    if (!known_categories.contains(id)) {
      layout_invalid(known_channels.contains(id) ? "not_a_category" : "unknown",
                     "The layout names a category this server does not have.", {{"id", id}});
    }
    if (!layout.categories.emplace(id, layout_position(entry)).second) {
      layout_invalid("duplicate", "The layout names a category twice.", {{"id", id}});
    }
  }
  for (const auto& entry : channels) {
    const auto id = layout_id(entry);
    if (known_categories.contains(id)) {
      layout_invalid("nested", "A category cannot be placed as a channel.", {{"id", id}});
    }
    if (!known_channels.contains(id)) {
      layout_invalid("unknown", "The layout names a channel this server does not have.",
                     {{"id", id}});
    }
    // The position is validated before the parent, so a bad position is reported even when the
    // parent is also wrong.
    Placement place{std::nullopt, layout_position(entry)};
    const auto parent = entry.find("categoryId");
    if (parent != entry.end() && !parent->is_null()) {
      // A non-string categoryId is refused the same way as an unknown one.
      if (!parent->is_string() || !known_categories.contains(parent->get<std::string>())) {
        layout_invalid("parent_unknown",
                       "A channel is placed in a category this server does not have.",
                       {{"id", id}});
      }
      place.category_id = parent->get<std::string>();
    }
    if (!layout.channels.emplace(id, std::move(place)).second) {
      layout_invalid("duplicate", "The layout names a channel twice.", {{"id", id}});
    }
  }
  // The layout must be complete. Example: a server with 3 channels and a layout listing 2 fails
  // with "omitted" and the third channel's id.
  for (const auto& id : known_categories) {
    if (!layout.categories.contains(id)) {
      layout_invalid("omitted", "The layout leaves out a category.", {{"id", id}});
    }
  }
  for (const auto& id : known_channels) {
    if (!layout.channels.contains(id)) {
      layout_invalid("omitted", "The layout leaves out a channel.", {{"id", id}});
    }
  }
  return layout;
}

}  // namespace

void add_channel_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  // Rights are computed for each channel, and channels without ViewChannel are left out of the
  // list.
  route(router, s, {.method = get, .path = "/api/servers/{serverId}/channels"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& channel : channels_of(in.db, in.server_id())) {
              const auto rights = channel_rights(in.db, in.viewer, channel);
              if (has(rights, Flag::ViewChannel)) list.push_back(channel_json(channel, rights));
            }
            return list;
          }));
        });

  // Categories are listed in full, with no visibility filter.
  route(router, s, {.method = get, .path = "/api/servers/{serverId}/channels/categories"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& category : categories_of(in.db, in.server_id())) {
              list.push_back(category_json(category));
            }
            return list;
          }));
        });

  route(router, s,
        {.method = post,
         .path = "/api/servers/{serverId}/channels",
         .json_body = true,
         .right = Flag::CreateChannels},
        [](const ServerCall& call) {
          const auto& body = call.body();
          const auto result = call.write([&](ServerScope& in) {
            const auto name =
                body.required_text("name", rest::TextRule{.max_chars = kChannelNameMax});
            // type defaults to "text"; only text and voice are accepted.
            const auto type = body.text("type").value_or("text");
            if (type != "text" && type != "voice") {
              rest::fail_validation("type", "value", "type must be text or voice.");
            }
            const auto topic = topic_of(body);
            // A given categoryId must be a UUID of a category in this server.
            std::optional<std::string> category_id = body.text("categoryId");
            if (category_id) {
              require_uuid(*category_id, "categoryId");
              require_category(in.db, in.viewer, *category_id);
            }
            const auto channel = add_channel(in.db, in.server_id(), category_id, name, type, topic);
            // The response carries the creator's own rights in the new channel.
            return channel_json(channel, channel_rights(in.db, in.viewer, channel));
          });
          announce_layout(call.services(), call.server_id());
          return created(result);
        });

  route(
      router, s,
      {.method = patch, .path = "/api/servers/{serverId}/channels/{channelId}", .json_body = true},
      [](const ServerCall& call) {
        const auto& body = call.body();
        const auto result = call.write([&](ServerScope& in) {
          // The channel is resolved before the right is checked, so a channel the viewer cannot
          // see answers 404 even to someone without EditChannels.
          auto channel = require_channel(in.db, in.viewer, call.id("channelId"));
          // The right is checked against the viewer's server-wide set, not against the channel's
          // rights.
          require_right(in.viewer, Flag::EditChannels);
          // name is required on every edit, and an absent topic clears the stored topic. Clients
          // must resend both.
          channel.name = body.required_text("name", rest::TextRule{.max_chars = kChannelNameMax});
          channel.topic = topic_of(body);
          // Slow mode is changed only when the key is present. It must be a whole number from 0 to
          // kSlowmodeMaxSeconds and is refused on voice channels, even as 0.
          if (body.has("slowmodeSeconds")) {
            const auto& value = body.value()["slowmodeSeconds"];
            if (channel.type != "text" || !value.is_number_integer() ||
                value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kSlowmodeMaxSeconds) {
              fail(bhttp::status::bad_request, "messages.slowmode_invalid",
                   "Slow mode must be between 0 and 21600 seconds, on text channels only.");
            }
            channel.slowmode_seconds = value.get<std::int64_t>();
          }
          update_channel(in.db, channel);
          return channel_json(channel, channel_rights(in.db, in.viewer, channel));
        });
        announce_layout(call.services(), call.server_id());
        return ok(result);
      });

  route(router, s, {.method = delete_, .path = "/api/servers/{serverId}/channels/{channelId}"},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // The channel must be visible to the viewer before DeleteChannels is checked.
            const auto channel = require_channel(in.db, in.viewer, call.id("channelId"));
            require_right(in.viewer, Flag::DeleteChannels);
            delete_channel(in.db, channel.id);
          });
          announce_layout(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = post,
         .path = "/api/servers/{serverId}/channels/categories",
         .json_body = true,
         .right = Flag::CreateChannels},
        [](const ServerCall& call) {
          const auto result = call.write([&](ServerScope& in) {
            const auto name =
                call.body().required_text("name", rest::TextRule{.max_chars = kCategoryNameMax});
            return category_json(add_category(in.db, in.server_id(), name));
          });
          announce_layout(call.services(), call.server_id());
          return created(result);
        });

  route(router, s,
        {.method = patch,
         .path = "/api/servers/{serverId}/channels/categories/{categoryId}",
         .json_body = true},
        [](const ServerCall& call) {
          const auto result = call.write([&](ServerScope& in) {
            auto category = require_category(in.db, in.viewer, call.id("categoryId"));
            require_right(in.viewer, Flag::EditChannels);
            category.name =
                call.body().required_text("name", rest::TextRule{.max_chars = kCategoryNameMax});
            rename_category(in.db, category.id, category.name);
            return category_json(category);
          });
          announce_layout(call.services(), call.server_id());
          return ok(result);
        });

  route(router, s,
        {.method = delete_, .path = "/api/servers/{serverId}/channels/categories/{categoryId}"},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // Deleting is scoped to this server's id as well as the category id.
            const auto category = require_category(in.db, in.viewer, call.id("categoryId"));
            require_right(in.viewer, Flag::DeleteChannels);
            delete_category(in.db, in.server_id(), category.id);
          });
          announce_layout(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/channels/layout",
         .json_body = true,
         .right = Flag::ManageChannelOrder,
         .max_body_bytes = 512 * 1024},
        [](const ServerCall& call) {
          const json* categories = call.body().array("categories", kMaxLayoutEntries);
          const json* channels = call.body().array("channels", kMaxLayoutEntries);
          // A partial layout is never accepted: both lists must be present, even if empty.
          if (!categories || !channels) {
            layout_invalid("missing", "The layout needs both categories and channels lists.");
          }
          // The whole layout is checked before any position is written, and all writes run in one
          // write call, so a refused layout changes nothing.
          call.write([&](ServerScope& in) {
            const auto layout = checked_layout(in.db, in.server_id(), *categories, *channels);
            for (const auto& [id, position] : layout.categories) {
              set_category_position(in.db, id, position);
            }
            for (const auto& [id, place] : layout.channels) {
              place_channel(in.db, id, place.category_id, place.position);
            }
          });
          announce_layout(call.services(), call.server_id());
          return no_content(call);
        });

  // Rules of a surface: reading and replacing them is for those who may edit
  // channels or roles.
  const auto add_rule_routes = [&router, &s](const std::string& pattern, const std::string& param,
                                             bool is_category) {
    // The surface must exist in this server, and channels must be visible to the viewer. Then
    // either EditChannels or ManageRoles is enough.
    const auto require_surface = [param, is_category](const ServerCall& call, ServerScope& in) {
      if (is_category) {
        require_category(in.db, in.viewer, call.id(param));
      } else {
        require_channel(in.db, in.viewer, call.id(param));
      }
      require_any_right(in.viewer, {Flag::EditChannels, Flag::ManageRoles});
    };
    route(router, s, {.method = get, .path = pattern},
          [param, require_surface](const ServerCall& call) {
            return ok(call.read([&](ServerScope& in) {
              require_surface(call, in);
              auto list = json::array();
              // Rules are fetched by the surface id alone; require_surface has already tied that
              // id to this server.
              for (const auto& rule : rules_of(in.db, call.id(param))) {
                auto record = override_json(rule);
                // Everyone rules are returned with an explicit null targetRoleId.
                if (rule.target_type == TargetType::Everyone) record["targetRoleId"] = nullptr;
                list.push_back(std::move(record));
              }
              return list;
            }));
          });
    route(router, s,
          {.method = put, .path = pattern, .json_body = true, .max_body_bytes = 256 * 1024},
          [param, require_surface](const ServerCall& call) {
            call.write([&](ServerScope& in) {
              require_surface(call, in);
              // The rules are parsed inside the write, after the surface checks, and then replace
              // the surface's whole rule set.
              replace_rules(in.db, in.server_id(), call.id(param),
                            parse_rules(in.db, in.viewer, call.body()));
            });
            announce_layout(call.services(), call.server_id());
            return no_content(call);
          });
  };
  // The same get and put rule routes are registered once for channels and once for categories.
  add_rule_routes("/api/servers/{serverId}/channels/{channelId}/permissions", "channelId", false);
  add_rule_routes("/api/servers/{serverId}/categories/{categoryId}/permissions", "categoryId",
                  true);
}

}  // namespace murvane::service::servers::routes
