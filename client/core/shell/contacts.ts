// The person of a new direct message, as the social workspace shows it.
import { compareText } from '../i18n/format';
import type { IdMap } from '../stores';
import {
  normalizePresence,
  type Friend,
  type Member,
  type Server,
  type SocialContact,
} from '../types';

/** Someone the user wants to talk to or invite: a contact, friend or user card. */
export interface Person {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl?: string | null;
  status?: string;
  directConversationId?: string | null;
}

/** Servers whose loaded member list holds the user, by name. */
export function sharedServersOf(
  userId: string,
  servers: Server[],
  members: IdMap<Member[]>,
): Server[] {
  const seen = new Set<string>();
  const shared = servers.filter((server) => {
    if (seen.has(server.id)) return false;
    const list = members[server.id];
    if (!list || !list.some((member) => member.userId === userId)) return false;
    seen.add(server.id);
    return true;
  });
  return shared.sort((a, b) => compareText(a.name, b.name));
}

export function sharedServerLabel(servers: Server[]): string {
  if (servers.length === 0) return 'Ortak sunucu yok';
  if (servers.length === 1) return servers[0].name;
  if (servers.length === 2) return `${servers[0].name} ve ${servers[1].name}`;
  return `${servers[0].name}, ${servers[1].name} +${servers.length - 2}`;
}

/** A contact built from a friend entry, or from any person and the servers shared with them. */
export function contactFor(
  person: Person,
  friend: Friend | undefined,
  servers: Server[],
  members: IdMap<Member[]>,
): SocialContact {
  const shared = sharedServersOf(person.userId, servers, members);
  const source = friend ?? person;
  return {
    userId: source.userId,
    username: source.username,
    displayName: source.displayName,
    avatarUrl: source.avatarUrl ?? null,
    status: normalizePresence(source.status),
    directConversationId: friend
      ? (friend.directConversationId ?? null)
      : (person.directConversationId ?? null),
    friendsSince: friend ? friend.friendsSince : null,
    isFriend: friend !== undefined,
    sharedServers: shared,
    sharedServerLabel: sharedServerLabel(shared),
  };
}

/** The name to show for a person in texts. */
export function personName(person: Person): string {
  return person.displayName || person.username;
}
