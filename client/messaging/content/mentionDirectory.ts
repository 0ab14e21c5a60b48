// Who and what a mention token names: labels and colours of members and roles
// of the active server.
import { useMemo } from 'react';
import { compareText, type Locale } from '../../core/i18n';
import { serverStore, useServerStore } from '../../core/stores';
import type { Member, Role } from '../../core/types';
import type { MentionType } from './grammar';

/** The members and roles that mentions are looked up in. */
export interface MentionDirectory {
  /** The active server, or null outside a server (then no user mention finds its member). */
  serverId: string | null;
  members: readonly Member[];
  roles: readonly Role[];
}

export const EMPTY_DIRECTORY: MentionDirectory = { serverId: null, members: [], roles: [] };

export interface ResolvedMention {
  /** The readable name without the `@`. */
  label: string;
  color: string | null;
  /** Whether the member or role was found. */
  known: boolean;
}

/** A member's shown name: the nickname when set, else the display name. */
export function memberLabel(member: Pick<Member, 'nickname' | 'displayName'>): string {
  return member.nickname ? member.nickname : member.displayName;
}

/**
 * The colour of the highest role the member holds that has a colour and is not
 * the default role; ties in position go to the role whose name sorts first.
 */
export function memberColor(
  member: Pick<Member, 'roleIds'>,
  roles: readonly Role[],
  locale?: Locale,
): string | null {
  let best: Role | null = null;
  for (const role of roles) {
    if (role.isSystemDefault || !role.colorHex || !member.roleIds.includes(role.id)) continue;
    if (
      best === null ||
      role.position > best.position ||
      (role.position === best.position && compareText(role.name, best.name, locale) < 0)
    ) {
      best = role;
    }
  }
  return best?.colorHex ?? null;
}

export function findMember(directory: MentionDirectory, userId: string): Member | undefined {
  if (directory.serverId === null) return undefined;
  return directory.members.find((member) => member.userId === userId);
}

export function findRole(directory: MentionDirectory, roleId: string): Role | undefined {
  return directory.roles.find((role) => role.id === roleId);
}

/** Texts used for mentions whose member or role is unknown. */
export interface MentionFallbacks {
  user: string;
  role: string;
}

export function resolveMention(
  directory: MentionDirectory,
  type: MentionType,
  id: string,
  fallbacks: MentionFallbacks,
  locale?: Locale,
): ResolvedMention {
  if (type === 'role') {
    const role = findRole(directory, id);
    return role
      ? { label: role.name, color: role.colorHex || null, known: true }
      : { label: fallbacks.role, color: null, known: false };
  }
  const member = findMember(directory, id);
  return member
    ? {
        label: memberLabel(member),
        color: memberColor(member, directory.roles, locale),
        known: true,
      }
    : { label: fallbacks.user, color: null, known: false };
}

const NO_MEMBERS: readonly Member[] = [];
const NO_ROLES: readonly Role[] = [];

/** The members and roles of a server held in the store (the active one by default). */
export function readMentionDirectory(serverId?: string | null): MentionDirectory {
  const state = serverStore.getState();
  const id = serverId === undefined ? state.activeServerId : serverId;
  if (id === null) return EMPTY_DIRECTORY;
  return {
    serverId: id,
    members: state.members[id] ?? NO_MEMBERS,
    roles: state.roles[id] ?? NO_ROLES,
  };
}

/** The active server's mention directory, re-rendering when it changes. */
export function useMentionDirectory(): MentionDirectory {
  const serverId = useServerStore((state) => state.activeServerId);
  const members = useServerStore((state) =>
    serverId === null ? NO_MEMBERS : (state.members[serverId] ?? NO_MEMBERS),
  );
  const roles = useServerStore((state) =>
    serverId === null ? NO_ROLES : (state.roles[serverId] ?? NO_ROLES),
  );
  return useMemo(() => ({ serverId, members, roles }), [serverId, members, roles]);
}
