/*
 * Grants or takes roles when a reaction is added to or removed from a message that has
 * reaction-role bindings, then tells a per-database announcer which servers changed. Bindings are
 * found by message and combined emoji key, and each passes binding_acts before any role row
 * changes. set_reaction_role_announcer fills the announcer map and follow_reaction_roles reads it
 * under a mutex. With no announcer registered the role changes still happen, but nobody is told.
 */
#include "servers/reaction_role_follow.hpp"

#include <map>
#include <mutex>
#include <set>

#include "servers/access.hpp"
#include "servers/reaction_role_rules.hpp"
#include "servers/reaction_role_store.hpp"
#include "servers/structure_store.hpp"

namespace murvane::service::servers {

namespace {

// By database, so that each service in a process announces on its own hub.
std::mutex announcer_mutex;
// A function-local static map keyed by the Database's address. It is guarded by announcer_mutex at
// every use.
std::map<const db::Database*, RoleChangeAnnouncer>& announcers() {
  static std::map<const db::Database*, RoleChangeAnnouncer> instance;
  return instance;
}

// The binding still acts: its binder is a member who reaches the role, and
// the reacting user is a member of the server.
bool binding_acts(db::Database& db, const ReactionRoleRow& binding, std::string_view user_id) {
  // These checks run again at reaction time because the server, the role or a membership may have
  // changed since the binding was made. The default role is never granted this way.
  const auto server = find_server(db, binding.server_id);
  const auto role = find_role(db, binding.server_id, binding.role_id);
  if (!server || !role || role->is_system_default) return false;
  if (!is_member(db, server->id, user_id) || !is_member(db, server->id, binding.creator_id)) {
    return false;
  }
  const bool owner = server->owner_id == binding.creator_id;
  // The same rank rule used when the binding was created, checked against the binder's current
  // rank.
  return binder_reaches(owner, member_rank(db, *server, binding.creator_id), role->position);
}

}  // namespace

void follow_reaction_roles(db::Database& db, std::string_view message_id, std::string_view user_id,
                           std::string_view kind, std::string_view key, bool added) {
  // A set, so a server is announced once even when several of its bindings change roles.
  std::set<std::string> changed;
  for (const auto& binding : reaction_roles_for(db, message_id, binding_emoji_key(kind, key))) {
    if (!binding_acts(db, binding, user_id)) continue;
    const bool holds = member_holds_role(db, binding.server_id, user_id, binding.role_id);
    // Changes happen only when needed. Adding a role the member already holds, or removing one
    // they lack, changes nothing and announces nothing.
    if (added && !holds) {
      give_member_role(db, binding.server_id, user_id, binding.role_id);
      changed.insert(binding.server_id);
    } else if (!added && holds) {
      take_member_role(db, binding.server_id, user_id, binding.role_id);
      changed.insert(binding.server_id);
    }
  }
  if (changed.empty()) return;
  // The announcer is copied under the lock and called after the lock is released, so the callbacks
  // run without holding announcer_mutex.
  RoleChangeAnnouncer announce;
  {
    std::lock_guard lock(announcer_mutex);
    const auto found = announcers().find(&db);
    if (found != announcers().end()) announce = found->second;
  }
  // An empty function means no announcer was registered for this database.
  if (!announce) return;
  for (const auto& server_id : changed) announce(server_id);
}

// A later call for the same database replaces the earlier announcer.
void set_reaction_role_announcer(const db::Database& db, RoleChangeAnnouncer announce) {
  std::lock_guard lock(announcer_mutex);
  announcers()[&db] = std::move(announce);
}

}  // namespace murvane::service::servers
