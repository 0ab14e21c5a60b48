import { describe, expect, test } from 'vitest';
import { member, server, summary } from '../../core/shell/testKit';
import type { Friend, Member, Server } from '../../core/types';
import {
  focusedContact,
  friendContact,
  friendContacts,
  userContact,
  type ServerLists,
  type SocialSelection,
} from './socialContacts';

const ME = 'me';

function friend(userId: string, extra: Partial<Friend> = {}): Friend {
  return {
    userId,
    username: userId,
    displayName: userId.toUpperCase(),
    avatarUrl: null,
    status: 'online',
    directConversationId: null,
    friendsSince: '2024-03-01T10:00:00Z',
    ...extra,
  };
}

/** Servers named as given, each holding the listed user ids (null: members not loaded). */
function lists(entries: [name: string, userIds: string[] | null][]): ServerLists {
  const servers: Server[] = [];
  const members: Record<string, Member[]> = {};
  entries.forEach(([name, userIds], index) => {
    const id = `s${index}`;
    servers.push(server(id, { name }));
    if (userIds) members[id] = userIds.map((userId) => member(userId));
  });
  return { servers, members };
}

describe('shared servers of a contact', () => {
  test.each<[string, [string, string[] | null][], string[], string]>([
    ['no server loaded with the user', [['Alpha', ['x']]], [], 'Ortak sunucu yok'],
    ['one server', [['Alpha', ['bob']]], ['Alpha'], 'Alpha'],
    [
      'two servers, by name',
      [
        ['beta', ['bob']],
        ['Alpha', ['bob']],
      ],
      ['Alpha', 'beta'],
      'Alpha ve beta',
    ],
    [
      'three servers: first two names and the rest counted',
      [
        ['Zulu', ['bob']],
        ['Çamlık', ['bob']],
        ['alpha', ['bob']],
      ],
      ['alpha', 'Çamlık', 'Zulu'],
      'alpha, Çamlık +1',
    ],
    [
      'servers whose member lists are not loaded do not count',
      [
        ['Alpha', null],
        ['Beta', ['bob']],
        ['Gamma', null],
      ],
      ['Beta'],
      'Beta',
    ],
    [
      'five servers',
      [
        ['E', ['bob']],
        ['D', ['bob']],
        ['C', ['bob']],
        ['B', ['bob']],
        ['A', ['bob']],
      ],
      ['A', 'B', 'C', 'D', 'E'],
      'A, B +3',
    ],
  ])('%s', (_name, servers, names, label) => {
    const contact = friendContact(friend('bob'), lists(servers));
    expect(contact.sharedServers.map((entry) => entry.name)).toEqual(names);
    expect(contact.sharedServerLabel).toBe(label);
  });

  test('a server held twice counts once', () => {
    const world = lists([['Alpha', ['bob']]]);
    world.servers.push(world.servers[0]);
    expect(userContact(friend('bob'), null, world).sharedServerLabel).toBe('Alpha');
  });
});

describe('contact records', () => {
  const world = lists([['Alpha', ['bob', 'cem']]]);

  test('a friend contact takes the friend entry', () => {
    const contact = friendContact(
      friend('bob', { status: 'away-ish', directConversationId: 'dm-1', avatarUrl: 'a.png' }),
      world,
    );
    expect(contact).toMatchObject({
      userId: 'bob',
      displayName: 'BOB',
      avatarUrl: 'a.png',
      status: 'offline',
      directConversationId: 'dm-1',
      friendsSince: '2024-03-01T10:00:00Z',
      isFriend: true,
    });
  });

  test('another user has no friendship date and the given conversation', () => {
    const card = { userId: 'cem', username: 'cem', displayName: 'Cem', status: 'dnd' };
    expect(userContact(card, 'dm-2', world)).toMatchObject({
      status: 'dnd',
      directConversationId: 'dm-2',
      friendsSince: null,
      isFriend: false,
      sharedServerLabel: 'Alpha',
    });
    expect(userContact({ ...card, status: undefined }, null, world)).toMatchObject({
      status: 'offline',
      directConversationId: null,
      avatarUrl: null,
    });
  });

  test('friends are listed by presence, then by name', () => {
    const ordered = friendContacts(
      [
        friend('u1', { displayName: 'zed', status: 'offline' }),
        friend('u2', { displayName: 'Ann', status: 'dnd' }),
        friend('u3', { displayName: 'bea', status: 'online' }),
        friend('u4', { displayName: 'Abe', status: 'weird' }),
        friend('u5', { displayName: 'Cal', status: 'idle' }),
        friend('u6', { displayName: 'al', status: 'online' }),
      ],
      world,
    );
    expect(ordered.map((entry) => entry.displayName)).toEqual([
      'al',
      'bea',
      'Cal',
      'Ann',
      'Abe',
      'zed',
    ]);
  });
});

describe('the person in focus', () => {
  const world = lists([['Alpha', ['bob']]]);
  const direct = summary('dm-1', {
    type: 'direct',
    members: [
      { userId: ME, username: 'me', displayName: 'Me', status: 'online', isOwner: false },
      { userId: 'bob', username: 'bob', displayName: 'Bob', status: 'idle', isOwner: false },
    ],
  });
  const group = summary('g-1', { type: 'group', members: direct.members });

  function selection(extra: Partial<SocialSelection>): SocialSelection {
    return {
      selectedFriendId: null,
      selectedConversationId: null,
      selectedDirectContact: null,
      summaries: { [direct.id]: direct, [group.id]: group },
      currentUserId: ME,
      friends: [],
      ...extra,
    };
  }

  test('nothing selected, a group, or an unknown conversation: nobody', () => {
    expect(focusedContact(selection({}), world)).toBeNull();
    expect(focusedContact(selection({ selectedConversationId: 'g-1' }), world)).toBeNull();
    expect(focusedContact(selection({ selectedConversationId: 'gone' }), world)).toBeNull();
  });

  test('the other member of a direct conversation, as a friend when the overview lists them', () => {
    const asUser = focusedContact(selection({ selectedConversationId: 'dm-1' }), world);
    expect(asUser).toMatchObject({
      userId: 'bob',
      isFriend: false,
      directConversationId: 'dm-1',
      status: 'idle',
    });
    const asFriend = focusedContact(
      selection({ selectedConversationId: 'dm-1', friends: [friend('bob')] }),
      world,
    );
    expect(asFriend).toMatchObject({ userId: 'bob', isFriend: true, displayName: 'BOB' });
  });

  test('a direct conversation not loaded yet is known by the friend it belongs to', () => {
    const friends = [friend('bob', { directConversationId: 'dm-9' })];
    expect(
      focusedContact(selection({ selectedConversationId: 'dm-9', friends }), world),
    ).toMatchObject({ userId: 'bob', isFriend: true, directConversationId: 'dm-9' });
    expect(
      focusedContact(selection({ selectedConversationId: 'dm-8', friends }), world),
    ).toBeNull();
  });

  test('a direct contact chosen as a friend stops being one when the friendship ends', () => {
    const chosen = friendContact(friend('bob'), world);
    expect(focusedContact(selection({ selectedDirectContact: chosen }), world)).toMatchObject({
      isFriend: false,
      friendsSince: null,
      sharedServerLabel: 'Alpha',
    });
  });

  test('a selected friend', () => {
    const friends = [friend('bob')];
    expect(focusedContact(selection({ selectedFriendId: 'bob', friends }), world)?.isFriend).toBe(
      true,
    );
    expect(focusedContact(selection({ selectedFriendId: 'cem', friends }), world)).toBeNull();
  });
});
