// What every member surface reads about one server member from the stores:
// the server, its roles, the user's own member record and the target.
import { authStore, useAuthStore } from '../../core/session';
import { serverStore, useServerStore } from '../../core/stores';
import type { Member, Role, Server } from '../../core/types';

const NO_ROLES: Role[] = [];

/** The member as held in the full list, else in the directory. */
export function findMember(serverId: string, userId: string): Member | null {
  const state = serverStore.getState();
  return (
    state.members[serverId]?.find((member) => member.userId === userId) ??
    state.memberDirectory[serverId]?.find((member) => member.userId === userId) ??
    null
  );
}

export interface MemberContext {
  server: Server | null;
  roles: Role[];
  userId: string | null;
  ownMember: Member | null;
  target: Member | null;
}

/** React hook: the live context of one member of one server. */
export function useMemberContext(serverId: string, targetUserId: string): MemberContext {
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const server = useServerStore(
    (state) => state.servers.find((entry) => entry.id === serverId) ?? null,
  );
  const roles = useServerStore((state) => state.roles[serverId] ?? NO_ROLES);
  const find = (state: ReturnType<typeof serverStore.getState>, id: string | null) =>
    id === null
      ? null
      : (state.members[serverId]?.find((member) => member.userId === id) ??
        state.memberDirectory[serverId]?.find((member) => member.userId === id) ??
        null);
  const ownMember = useServerStore((state) => find(state, userId));
  const target = useServerStore((state) => find(state, targetUserId));
  return { server, roles, userId, ownMember, target };
}

export function currentUserId(): string | null {
  return authStore.getState().user?.id ?? null;
}
