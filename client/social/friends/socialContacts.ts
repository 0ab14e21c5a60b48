// The people the social workspace offers, derived from the friends overview
// and the loaded server member lists. Nothing here is stored: the records are
// rebuilt from the stores whenever they change.
import { compareText } from '../../core/i18n/format';
import { contactFor } from '../../core/shell/contacts';
import type { IdMap } from '../../core/stores';
import type {
  ConversationSummary,
  Friend,
  Member,
  Presence,
  Server,
  SocialContact,
  UserCard,
} from '../../core/types';

/** Where shared servers are looked up: the held servers and their loaded member lists. */
export interface ServerLists {
  servers: Server[];
  members: IdMap<Member[]>;
}

/** A user card, with the presence when it is known. */
export type PersonCard = UserCard & { status?: string };

export function friendContact(friend: Friend, lists: ServerLists): SocialContact {
  return contactFor(friend, friend, lists.servers, lists.members);
}

/** Someone who is not (or not known to be) a friend. */
export function userContact(
  card: PersonCard,
  directConversationId: string | null,
  lists: ServerLists,
): SocialContact {
  return contactFor({ ...card, directConversationId }, undefined, lists.servers, lists.members);
}

const PRESENCE_RANK: Readonly<Record<Presence, number>> = {
  online: 0,
  idle: 1,
  dnd: 2,
  offline: 3,
};

/** One contact per friend: online first, then away, busy and offline; by name within each. */
export function friendContacts(friends: Friend[], lists: ServerLists): SocialContact[] {
  return friends
    .map((friend) => friendContact(friend, lists))
    .sort(
      (a, b) =>
        PRESENCE_RANK[a.status] - PRESENCE_RANK[b.status] ||
        compareText(a.displayName, b.displayName),
    );
}

/** What the social workspace has selected, with what is needed to resolve it. */
export interface SocialSelection {
  selectedFriendId: string | null;
  selectedConversationId: string | null;
  selectedDirectContact: SocialContact | null;
  summaries: IdMap<ConversationSummary>;
  currentUserId: string | null;
  friends: Friend[];
}

/**
 * The person in focus: the contact of a new direct message, the other member
 * of the selected direct conversation, or the selected friend. The contact is
 * rebuilt from the current overview, so a friendship that ended since the
 * selection no longer counts.
 */
export function focusedContact(
  selection: SocialSelection,
  lists: ServerLists,
): SocialContact | null {
  const friendOf = (userId: string) => selection.friends.find((entry) => entry.userId === userId);
  const contact = selection.selectedDirectContact;
  if (contact) {
    const friend = friendOf(contact.userId);
    return friend
      ? friendContact(friend, lists)
      : userContact(contact, contact.directConversationId, lists);
  }
  if (selection.selectedConversationId) {
    const conversationId = selection.selectedConversationId;
    const summary = selection.summaries[conversationId];
    if (!summary) {
      // Not loaded (yet): the friend whose direct conversation it is, if any.
      const friend = selection.friends.find(
        (entry) => entry.directConversationId === conversationId,
      );
      return friend ? friendContact(friend, lists) : null;
    }
    if (summary.type !== 'direct') return null;
    const other = summary.members.find((member) => member.userId !== selection.currentUserId);
    if (!other) return null;
    const friend = friendOf(other.userId);
    return friend ? friendContact(friend, lists) : userContact(other, summary.id, lists);
  }
  if (selection.selectedFriendId) {
    const friend = friendOf(selection.selectedFriendId);
    return friend ? friendContact(friend, lists) : null;
  }
  return null;
}
