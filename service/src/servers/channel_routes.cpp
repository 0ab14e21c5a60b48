// Categories, channels, the channel layout and the allow/deny rules of
// categories and channels.

#include <map>
#include <set>

#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"

namespace murvane::service::servers::routes {

namespace {

constexpr std::size_t kMaxRules = 200;
constexpr std::size_t kMaxLayoutEntries = 2000;

void announce_layout(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ChannelLayoutChanged", {{"serverId", server_id}});
}

std::optional<std::string> topic_of(const rest::JsonBody& body) {
  auto topic = body.text("topic", rest::TextRule{.max_chars = kTopicMax});
  if (topic && topic->empty()) return std::nullopt;
  return topic;
}

ChannelRow require_channel(db::Database& db, const Viewer& viewer, const std::string& channel_id) {
  auto channel = find_channel(db, viewer.server.id, channel_id);
  // A channel the viewer cannot see answers as if it did not exist.
  if (!channel || !has(channel_rights(db, viewer, *channel), Flag::ViewChannel)) {
    not_found("servers.channel_not_found", "The channel was not found.");
  }
  return std::move(*channel);
}

CategoryRow require_category(db::Database& db, const Viewer& viewer,
                             const std::string& category_id) {
  auto category = find_category(db, viewer.server.id, category_id);
  if (!category) not_found("servers.category_not_found", "The category was not found.");
  return std::move(*category);
}

[[noreturn]] void layout_invalid(std::string reason, std::string message, json extra = {}) {
  json metadata = extra.is_object() ? std::move(extra) : json::object();
  metadata["reason"] = std::move(reason);
  fail(bhttp::status::bad_request, "servers.layout_invalid", std::move(message),
       std::move(metadata));
}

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
  const auto invalid = [](std::size_t index, std::string reason, std::string message) {
    fail(bhttp::status::bad_request, "servers.override_invalid", std::move(message),
         {{"index", index}, {"reason", std::move(reason)}});
  };
  std::vector<OverrideRule> rules;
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
      const auto role = find_role(db, viewer.server.id, rule.target_id);
      if (!role) invalid(i, "targetRoleId", "The role was not found.");
      // A rule on the default role is the everyone rule.
      if (role->is_system_default) {
        rule.target_type = TargetType::Everyone;
        rule.target_id.clear();
      }
    } else if (rule.target_type == TargetType::Member) {
      rule.target_id = id_field("targetUserId");
      if (!is_member(db, viewer.server.id, rule.target_id)) {
        invalid(i, "targetUserId", "The member was not found.");
      }
    }
    const auto flags = [&](const char* field) -> PermissionSet {
      const auto it = entry.find(field);
      if (it == entry.end() || it->is_null()) return 0;
      const auto set = from_json_list(*it);
      if (!set) invalid(i, field, std::string(field) + " must be a list of permission names.");
      return *set;
    };
    rule.allow = flags("allowPermissions");
    rule.deny = flags("denyPermissions");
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
    if (!seen.emplace(rule.target_type, rule.target_id).second) {
      invalid(i, "duplicate", "Each target can have only one rule on a surface.");
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace

void add_channel_routes(http::Router& router, ServerServices& s) {
  router.add(bhttp::verb::get, "/api/servers/{serverId}/channels",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 auto list = json::array();
                 for (const auto& channel : channels_of(db, server_id)) {
                   const auto rights = channel_rights(db, viewer, channel);
                   if (has(rights, Flag::ViewChannel))
                     list.push_back(channel_json(channel, rights));
                 }
                 return list;
               }));
             });

  router.add(bhttp::verb::get, "/api/servers/{serverId}/channels/categories",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 require_viewer(db, server_id, user_id);
                 auto list = json::array();
                 for (const auto& category : categories_of(db, server_id)) {
                   list.push_back(category_json(category));
                 }
                 return list;
               }));
             });

  router.add(
      bhttp::verb::post, "/api/servers/{serverId}/channels",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::CreateChannels);
          const auto name =
              body.required_text("name", rest::TextRule{.max_chars = kChannelNameMax});
          const auto type = body.text("type").value_or("text");
          if (type != "text" && type != "voice") {
            rest::fail_validation("type", "value", "type must be text or voice.");
          }
          const auto topic = topic_of(body);
          std::optional<std::string> category_id = body.text("categoryId");
          if (category_id) {
            require_uuid(*category_id, "categoryId");
            require_category(db, viewer, *category_id);
          }
          const auto channel = add_channel(db, server_id, category_id, name, type, topic);
          result = channel_json(channel, channel_rights(db, viewer, channel));
        });
        announce_layout(s, server_id);
        return http::json_response(bhttp::status::created, result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::patch, "/api/servers/{serverId}/channels/{channelId}",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto channel_id = path_id(ctx, "channelId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          auto channel = require_channel(db, viewer, channel_id);
          require_right(viewer, Flag::EditChannels);
          channel.name = body.required_text("name", rest::TextRule{.max_chars = kChannelNameMax});
          channel.topic = topic_of(body);
          if (body.has("slowmodeSeconds")) {
            const auto& value = body.value()["slowmodeSeconds"];
            if (channel.type != "text" || !value.is_number_integer() ||
                value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kSlowmodeMaxSeconds) {
              fail(bhttp::status::bad_request, "messages.slowmode_invalid",
                   "Slow mode must be between 0 and 21600 seconds, on text channels only.");
            }
            channel.slowmode_seconds = value.get<std::int64_t>();
          }
          auto update = db.prepare(
              "UPDATE channels SET name = ?, topic = ?, slowmode_seconds = ? WHERE id = ?");
          update.bind(1, channel.name);
          if (channel.topic) {
            update.bind(2, *channel.topic);
          } else {
            update.bind_null(2);
          }
          update.bind(3, channel.slowmode_seconds).bind(4, channel.id).run();
          result = channel_json(channel, channel_rights(db, viewer, channel));
        });
        announce_layout(s, server_id);
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/channels/{channelId}",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto channel_id = path_id(ctx, "channelId");
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_channel(db, viewer, channel_id);
                 require_right(viewer, Flag::DeleteChannels);
                 db.prepare("DELETE FROM permission_overrides WHERE surface_id = ?")
                     .bind(1, channel_id)
                     .run();
                 db.prepare("DELETE FROM channels WHERE id = ?").bind(1, channel_id).run();
               });
               announce_layout(s, server_id);
               return no_content(ctx);
             });

  router.add(
      bhttp::verb::post, "/api/servers/{serverId}/channels/categories",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::CreateChannels);
          const auto name =
              body.required_text("name", rest::TextRule{.max_chars = kCategoryNameMax});
          result = category_json(add_category(db, server_id, name));
        });
        announce_layout(s, server_id);
        return http::json_response(bhttp::status::created, result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::patch, "/api/servers/{serverId}/channels/categories/{categoryId}",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto category_id = path_id(ctx, "categoryId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          auto category = require_category(db, viewer, category_id);
          require_right(viewer, Flag::EditChannels);
          category.name = body.required_text("name", rest::TextRule{.max_chars = kCategoryNameMax});
          db.prepare("UPDATE channel_categories SET name = ? WHERE id = ?")
              .bind(1, category.name)
              .bind(2, category.id)
              .run();
          result = category_json(category);
        });
        announce_layout(s, server_id);
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::delete_, "/api/servers/{serverId}/channels/categories/{categoryId}",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto category_id = path_id(ctx, "categoryId");
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_category(db, viewer, category_id);
          require_right(viewer, Flag::DeleteChannels);
          // Its channels move to the end of the top level, keeping their order.
          auto top = db.prepare(
              "SELECT MAX(position) FROM (SELECT position FROM channels WHERE server_id = ?1 AND "
              "category_id IS NULL UNION ALL SELECT position FROM channel_categories WHERE "
              "server_id = ?1 AND id <> ?2)");
          top.bind(1, server_id).bind(2, category_id);
          top.step();
          const std::int64_t base = top.column_is_null(0) ? 0 : top.column_int(0) + 1;
          db.prepare(
                "UPDATE channels SET position = ? + position, category_id = NULL "
                "WHERE category_id = ?")
              .bind(1, base)
              .bind(2, category_id)
              .run();
          db.prepare("DELETE FROM permission_overrides WHERE surface_id = ?")
              .bind(1, category_id)
              .run();
          db.prepare("DELETE FROM channel_categories WHERE id = ?").bind(1, category_id).run();
        });
        announce_layout(s, server_id);
        return no_content(ctx);
      });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/channels/layout",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const json* categories = body.array("categories", kMaxLayoutEntries);
        const json* channels = body.array("channels", kMaxLayoutEntries);
        if (!categories || !channels) {
          layout_invalid("missing", "The layout needs both categories and channels lists.");
        }
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::ManageChannelOrder);
          std::set<std::string> known_categories;
          for (const auto& category : categories_of(db, server_id)) {
            known_categories.insert(category.id);
          }
          std::set<std::string> known_channels;
          for (const auto& channel : channels_of(db, server_id)) known_channels.insert(channel.id);

          std::map<std::string, std::int64_t> category_positions;
          for (const auto& entry : *categories) {
            const auto id = layout_id(entry);
            if (entry.contains("categoryId") && !entry["categoryId"].is_null()) {
              layout_invalid("nested", "A category cannot sit inside another category.",
                             {{"id", id}});
            }
            if (!known_categories.contains(id)) {
              layout_invalid(known_channels.contains(id) ? "not_a_category" : "unknown",
                             "The layout names a category this server does not have.",
                             {{"id", id}});
            }
            if (!category_positions.emplace(id, layout_position(entry)).second) {
              layout_invalid("duplicate", "The layout names a category twice.", {{"id", id}});
            }
          }
          struct Placement {
            std::optional<std::string> category_id;
            std::int64_t position;
          };
          std::map<std::string, Placement> channel_places;
          for (const auto& entry : *channels) {
            const auto id = layout_id(entry);
            if (known_categories.contains(id)) {
              layout_invalid("nested", "A category cannot be placed as a channel.", {{"id", id}});
            }
            if (!known_channels.contains(id)) {
              layout_invalid("unknown", "The layout names a channel this server does not have.",
                             {{"id", id}});
            }
            Placement place{std::nullopt, layout_position(entry)};
            const auto parent = entry.find("categoryId");
            if (parent != entry.end() && !parent->is_null()) {
              if (!parent->is_string() || !known_categories.contains(parent->get<std::string>())) {
                layout_invalid("parent_unknown",
                               "A channel is placed in a category this server does not have.",
                               {{"id", id}});
              }
              place.category_id = parent->get<std::string>();
            }
            if (!channel_places.emplace(id, std::move(place)).second) {
              layout_invalid("duplicate", "The layout names a channel twice.", {{"id", id}});
            }
          }
          // The layout is the whole tree: nothing may be left out.
          for (const auto& id : known_categories) {
            if (!category_positions.contains(id)) {
              layout_invalid("omitted", "The layout leaves out a category.", {{"id", id}});
            }
          }
          for (const auto& id : known_channels) {
            if (!channel_places.contains(id)) {
              layout_invalid("omitted", "The layout leaves out a channel.", {{"id", id}});
            }
          }
          auto set_category = db.prepare("UPDATE channel_categories SET position = ? WHERE id = ?");
          for (const auto& [id, position] : category_positions) {
            set_category.reset();
            set_category.bind(1, position).bind(2, id).run();
          }
          auto set_channel =
              db.prepare("UPDATE channels SET category_id = ?, position = ? WHERE id = ?");
          for (const auto& [id, place] : channel_places) {
            set_channel.reset();
            if (place.category_id) {
              set_channel.bind(1, *place.category_id);
            } else {
              set_channel.bind_null(1);
            }
            set_channel.bind(2, place.position).bind(3, id).run();
          }
        });
        announce_layout(s, server_id);
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = 512 * 1024});

  // Rules of a surface: reading and replacing them is for those who may edit
  // channels or roles.
  const auto add_rule_routes = [&router, &s](std::string pattern, std::string param,
                                             bool is_category) {
    router.add(bhttp::verb::get, pattern,
               [&s, param, is_category](const http::RequestContext& ctx) {
                 const auto user_id = s.authenticate(ctx.request);
                 const auto server_id = path_id(ctx, "serverId");
                 const auto surface_id = path_id(ctx, param);
                 return ok(s.db.with_connection([&](db::Database& db) {
                   const auto viewer = require_viewer(db, server_id, user_id);
                   if (is_category) {
                     require_category(db, viewer, surface_id);
                   } else {
                     require_channel(db, viewer, surface_id);
                   }
                   require_any_right(viewer, {Flag::EditChannels, Flag::ManageRoles});
                   auto list = json::array();
                   for (const auto& rule : rules_of(db, surface_id)) {
                     auto record = override_json(rule);
                     if (rule.target_type == TargetType::Everyone) {
                       record["targetRoleId"] = nullptr;
                     }
                     list.push_back(std::move(record));
                   }
                   return list;
                 }));
               });
    router.add(
        bhttp::verb::put, pattern,
        [&s, param, is_category](const http::RequestContext& ctx) {
          const auto user_id = s.authenticate(ctx.request);
          const auto server_id = path_id(ctx, "serverId");
          const auto surface_id = path_id(ctx, param);
          const auto body = rest::JsonBody::parse(ctx.request);
          s.db.transaction([&](db::Database& db) {
            const auto viewer = require_viewer(db, server_id, user_id);
            if (is_category) {
              require_category(db, viewer, surface_id);
            } else {
              require_channel(db, viewer, surface_id);
            }
            require_any_right(viewer, {Flag::EditChannels, Flag::ManageRoles});
            replace_rules(db, server_id, surface_id, parse_rules(db, viewer, body));
          });
          announce_layout(s, server_id);
          return no_content(ctx);
        },
        http::RouteOptions{.max_body_bytes = 256 * 1024});
  };
  add_rule_routes("/api/servers/{serverId}/channels/{channelId}/permissions", "channelId", false);
  add_rule_routes("/api/servers/{serverId}/categories/{categoryId}/permissions", "categoryId",
                  true);
}

}  // namespace murvane::service::servers::routes
