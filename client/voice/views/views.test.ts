import { describe, expect, it } from 'vitest';
import { avatarColor, avatarHash } from './avatarColor';
import { hubBadge, voiceBadge } from './connectionBadges';
import { voiceLocation } from './voiceLocation';
import { channel, server } from '../../core/stores/testFixtures';

describe('avatar colour', () => {
  it('hashes with a 32-bit shift and double arithmetic around it', () => {
    // h = c + (h|0 << 5) − h: "a" → 97, "ab" → 98 + 97·32 − 97 = 3105.
    expect(avatarHash('a')).toBe(97);
    expect(avatarHash('ab')).toBe(3105);
    // Long ids leave the 32-bit range outside the shift without wrapping it.
    const id = '7f3c2a9e-1b4d-4c8a-9e2f-0d6b5a4c3e21';
    expect(Number.isSafeInteger(avatarHash(id))).toBe(true);
    expect(avatarColor(id)).toBe(avatarColor(id));
    expect(avatarColor('a')).toBe('#5a78c9');
  });
});

describe('connection badges', () => {
  it.each([
    ['disconnected', null, 4, 'offline', 'Ping • bağlantı yok'],
    ['connecting', 50, 0, 'neutral', 'Ping • bağlanıyor'],
    ['connected', null, 3, 'online', 'Ping'],
    ['connected', 80, 4, 'online', 'Ping • 80 ms'],
    ['connected', 81, 3, 'online', 'Ping • 81 ms'],
    ['connected', 220, 2, 'online', 'Ping • 220 ms'],
    ['connected', 221, 1, 'online', 'Ping • 221 ms'],
  ] as const)('hub %s at %s ms', (status, latency, bars, variant, tooltip) => {
    expect(hubBadge(status, latency)).toEqual({ bars, variant, tooltip });
  });

  it.each([
    [null, null, false, 'excellent', 0, 'neutral', 'Ses sunucusu • bağlı değil'],
    ['c', null, true, 'excellent', 0, 'neutral', 'Ses sunucusu • bağlanıyor'],
    ['c', null, false, 'lost', 4, 'offline', 'Ses sunucusu • bağlantı koptu'],
    [null, 'v', false, 'good', 3, 'online', 'Sesli sohbet • iyi'],
    ['c', null, false, 'unknown', 1, 'neutral', 'Ses sunucusu • ölçülüyor'],
  ] as const)(
    'voice %s/%s connecting %s quality %s',
    (
      activeChannelId,
      activeConversationId,
      connecting,
      connectionQuality,
      bars,
      variant,
      tooltip,
    ) => {
      expect(
        voiceBadge({ activeChannelId, activeConversationId, connecting, connectionQuality }),
      ).toEqual({ bars, variant, tooltip });
    },
  );
});

describe('voice location', () => {
  it('names the server and voice channel, or the conversation', () => {
    const servers = [server('s1', { name: 'Home' })];
    const channels = { s1: [{ ...channel('c1', 's1', 'voice'), name: 'Lounge' }] };
    const base = { activeChannelId: null, activeConversationId: null, servers, channels };
    expect(voiceLocation({ ...base, activeChannelId: 'c1', conversation: undefined })).toBe(
      'Home / Lounge',
    );
    expect(voiceLocation({ ...base, activeChannelId: 'gone', conversation: undefined })).toBeNull();
    const members = ['Ann', 'Ben', 'Cem', 'Dia'].map((displayName, i) => ({
      userId: `u${i}`,
      username: displayName,
      displayName,
      status: 'online' as const,
      isOwner: false,
    }));
    const conversation = {
      id: 'v1',
      type: 'group' as const,
      name: '  ',
      members,
      updatedAt: '2024-01-01T00:00:00Z',
    };
    expect(voiceLocation({ ...base, activeConversationId: 'v1', conversation })).toBe(
      'Ann, Ben, Cem',
    );
    expect(
      voiceLocation({
        ...base,
        activeConversationId: 'v1',
        conversation: { ...conversation, name: ' Team ' },
      }),
    ).toBe('Team');
    expect(
      voiceLocation({
        ...base,
        activeConversationId: 'v1',
        conversation: { ...conversation, members: [] },
      }),
    ).toBe('Sesli sohbet');
  });
});
