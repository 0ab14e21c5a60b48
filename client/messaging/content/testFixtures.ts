// A small server with members and roles for the content and mention tests.
import { serverStore } from '../../core/stores';
import type { Attachment, ChannelMessage, Member, Role } from '../../core/types';

export const SERVER = 'srv-1';
/** 36 characters of hex digits and hyphens, as mention tokens carry. */
export const ALICE = '11111111-1111-1111-1111-111111111111';
export const BOB = '22222222-2222-2222-2222-222222222222';
export const ME = '33333333-3333-3333-3333-333333333333';
export const CAROL = '44444444-4444-4444-4444-444444444444';
export const UNKNOWN = 'ffffffff-ffff-ffff-ffff-ffffffffffff';
export const MODS = 'aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa';
export const ADMINS = 'bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb';
export const EVERYONE_ROLE = 'cccccccc-cccc-cccc-cccc-cccccccccccc';
export const QUIET = 'dddddddd-dddd-dddd-dddd-dddddddddddd';

export function role(id: string, extra: Partial<Role> = {}): Role {
  return {
    id,
    name: id,
    colorHex: null,
    position: 1,
    permissions: [],
    displaySeparately: false,
    mentionable: true,
    isSystemDefault: false,
    ...extra,
  };
}

export function member(userId: string, extra: Partial<Member> = {}): Member {
  return {
    userId,
    username: userId,
    displayName: userId,
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2024-01-01T00:00:00Z',
    isBot: false,
    ...extra,
  };
}

export const ROLES: Role[] = [
  role(EVERYONE_ROLE, {
    name: 'everyone',
    isSystemDefault: true,
    colorHex: '#000000',
    position: 0,
  }),
  role(MODS, { name: 'Mods', colorHex: '#22aa22', position: 5 }),
  role(ADMINS, { name: 'Admins', colorHex: '#aa2222', position: 9 }),
  role(QUIET, { name: 'Quiet', position: 3, mentionable: false }),
];

export const MEMBERS: Member[] = [
  member(ALICE, {
    username: 'alice',
    displayName: 'Alice',
    nickname: 'Ally',
    roleIds: [MODS, ADMINS],
  }),
  member(BOB, { username: 'bob', displayName: 'Bob', roleIds: [EVERYONE_ROLE], status: 'dnd' }),
  member(ME, { username: 'alma', displayName: 'Alma (me)' }),
  member(CAROL, { username: 'alfie', displayName: 'Zed', mentionsEnabled: false }),
];

/** Puts the fixture server into the store as the active server. */
export function installServer(): void {
  const store = serverStore.getState();
  store.reset();
  store.setMembers(SERVER, MEMBERS);
  store.setRoles(SERVER, ROLES);
  store.setActiveServer(SERVER);
}

export function attachment(id: string, extra: Partial<Attachment> = {}): Attachment {
  return {
    id,
    fileName: `${id}.bin`,
    url: `https://files.example/${id}`,
    contentType: 'application/octet-stream',
    sizeBytes: 2048,
    isImage: false,
    ...extra,
  };
}

export function message(extra: Partial<ChannelMessage> = {}): ChannelMessage {
  return {
    id: 'm-1',
    channelId: 'ch-1',
    authorId: BOB,
    authorDisplayName: 'Bob',
    content: '',
    createdAt: '2024-01-01T00:00:00Z',
    isDeleted: false,
    attachments: [],
    reactions: [],
    ...extra,
  };
}
