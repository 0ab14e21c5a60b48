import { describe, expect, it } from 'vitest';
import { createVoiceStore } from './voiceStore';
import { parsePendingLeaves, parseResumeRecord } from './voiceStorage';
import { toVoiceParticipant } from '../core/types';

describe('stored voice records', () => {
  it.each([
    [
      '{"scope":"channel","roomId":"c1","serverId":"s1"}',
      { scope: 'channel', roomId: 'c1', serverId: 's1' },
    ],
    [
      '{"scope":"conversation","roomId":"v1","serverId":"  "}',
      { scope: 'conversation', roomId: 'v1', serverId: null },
    ],
    [
      '{"scope":"channel","roomId":"c1","serverId":7}',
      { scope: 'channel', roomId: 'c1', serverId: null },
    ],
    ['{"scope":"server","roomId":"c1"}', null],
    ['{"scope":"channel","roomId":" "}', null],
    ['[1]', null],
    ['not json', null],
    [null, null],
  ])('reads the resume record %s', (text, expected) => {
    expect(parseResumeRecord(text)).toEqual(expected);
  });

  it('keeps only well-formed pending leaves, without extra fields', () => {
    expect(
      parsePendingLeaves(
        JSON.stringify([
          { scope: 'channel', roomId: 'c1', extra: true },
          'text',
          null,
          { scope: 'server', roomId: 'x' },
          { scope: 'conversation', roomId: '' },
          { scope: 'conversation', roomId: 'v1' },
        ]),
      ),
    ).toEqual([
      { scope: 'channel', roomId: 'c1' },
      { scope: 'conversation', roomId: 'v1' },
    ]);
    expect(parsePendingLeaves('{')).toEqual([]);
    expect(parsePendingLeaves('{"scope":"channel"}')).toEqual([]);
  });
});

const person = (userId: string) => toVoiceParticipant({ userId, displayName: userId });

describe('VoiceStore', () => {
  it('mirrors the session participants into the active room list and keeps other rooms', () => {
    const store = createVoiceStore();
    const s = () => store.getState();
    s().setChannelParticipantsSnapshot(['c1', 'c2'], { c2: [person('z')] });
    expect(s().channelParticipants).toEqual({ c1: [], c2: [person('z')] });
    s().setActiveChannel('c1');
    s().setParticipants([person('a')]);
    s().addParticipant(person('b'));
    s().addParticipant({ ...person('a'), isMuted: true });
    expect(s().participants.map((p) => [p.userId, p.isMuted])).toEqual([
      ['b', false],
      ['a', true],
    ]);
    expect(s().channelParticipants.c1).toEqual(s().participants);
    s().updateParticipant('b', { isSpeaking: true });
    expect(s().channelParticipants.c1?.find((p) => p.userId === 'b')?.isSpeaking).toBe(true);
    s().removeParticipant('a');
    expect(s().channelParticipants.c1?.map((p) => p.userId)).toEqual(['b']);
    expect(s().channelParticipants.c2).toEqual([person('z')]);
  });

  it('copies the participants into a missing active list before patching it', () => {
    const store = createVoiceStore();
    const s = () => store.getState();
    s().setActiveConversation('v1');
    store.setState({ participants: [person('a')] });
    s().updateParticipant('a', { isMuted: true });
    expect(s().conversationParticipants.v1).toEqual([{ ...person('a'), isMuted: true }]);
  });

  it('drops a shown share that left, and the local camera flag with its tile', () => {
    const store = createVoiceStore();
    const s = () => store.getState();
    const share = {
      userId: 'a',
      displayName: 'a',
      label: 'Screen share',
      surfaceLabel: 'Screen',
      isLocal: false,
      videoTrack: null,
      audioTrack: null,
    };
    s().setScreenShares([share]);
    s().setActiveScreenShare('a');
    s().setScreenShares([{ ...share, userId: 'b' }]);
    expect(s().activeScreenShareUserId).toBeNull();
    s().setLocalCameraEnabled(true);
    s().setCameraTracks([]);
    expect(s().localCameraEnabled).toBe(false);
  });

  it('keeps the sidebar lists on a connection reset and empties them on a full reset', () => {
    const store = createVoiceStore();
    const s = () => store.getState();
    s().setActiveChannel('c1');
    s().setParticipants([person('a')]);
    s().setScreenSharePreferences({ resolution: '720p', frameRate: 60, includeAudio: true });
    s().setDeafened(true);
    s().resetConnection();
    expect(s().activeChannelId).toBeNull();
    expect(s().isDeafened).toBe(false);
    expect(s().screenSharePreferences).toEqual({
      resolution: '1080p',
      frameRate: 30,
      includeAudio: false,
    });
    expect(s().channelParticipants.c1).toEqual([person('a')]);
    s().resetAll();
    expect(s().channelParticipants).toEqual({});
  });
});
