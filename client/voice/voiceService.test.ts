import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/errors';
import type { VoiceJoinGrant } from '../core/api/models';
import { createSettingsStore } from '../core/settings/settingsStore';
import { createServerStore } from '../core/stores/serverStore';
import { channel, member, server } from '../core/stores/testFixtures';
import type { CurrentUser } from '../core/types';
import { FakeMediaTrack, FakeRemoteParticipant, FakeRoom, fakeMedia } from './testRoom';
import { VoiceService, type VoiceApi } from './voiceService';
import { readPendingLeaves, readResumeRecord } from './voiceStorage';
import { createVoiceStore } from './voiceStore';

class FakeStream {
  constructor(readonly tracks: MediaStreamTrack[]) {}
  getAudioTracks() {
    return this.tracks;
  }
}

const ME = 'u-me';
const user = { id: ME, username: 'me', displayName: 'Me', avatarUrl: 'me.png' } as CurrentUser;

function grant(extra: Partial<VoiceJoinGrant> = {}): VoiceJoinGrant {
  return {
    url: 'ws://media',
    token: 'tok',
    participants: [{ userId: 'u-other', displayName: 'Other', avatarUrl: 'o.png' }],
    canPublishMicrophone: true,
    canShareScreen: true,
    ...extra,
  };
}

function setup(
  options: { grant?: VoiceJoinGrant; leaveFails?: boolean; onRoom?: (room: FakeRoom) => void } = {},
) {
  const voice = createVoiceStore();
  const settings = createSettingsStore({ storage: () => null });
  const servers = createServerStore();
  servers.getState().setServers([server('s1')]);
  servers
    .getState()
    .setChannels('s1', [channel('c1', 's1', 'voice'), channel('c2', 's1', 'voice')]);
  servers.getState().setMembers('s1', [member(ME), member('u-other')]);
  const rooms: FakeRoom[] = [];
  const posted: string[] = [];
  const toasts: string[] = [];
  const sounds: string[] = [];
  const monitors = new Map<MediaStreamTrack, (loud: boolean) => void>();
  const graph = {
    builds: 0,
    torn: 0,
    async build(input: MediaStream) {
      this.builds += 1;
      return new FakeStream([fakeMedia(`processed-${this.builds}`)]) as unknown as MediaStream;
      void input;
    },
    teardown() {
      this.torn += 1;
    },
  };
  const api: VoiceApi = {
    joinChannel: vi.fn(async () => options.grant ?? grant()),
    joinConversation: vi.fn(async () => options.grant ?? grant({ canShareScreen: false })),
    leaveChannel: vi.fn(async (id: string) => {
      posted.push(`leave channel ${id}`);
      if (options.leaveFails) throw new ApiError('network', 0, null);
    }),
    leaveConversation: vi.fn(async (id: string) => {
      posted.push(`leave conversation ${id}`);
    }),
    conversationParticipants: vi.fn(async () => []),
    pingConversation: vi.fn(async () => undefined),
  };
  const service = new VoiceService({
    api,
    createRoom: () => {
      const room = new FakeRoom(ME, 'Me');
      const other = new FakeRemoteParticipant('u-other', 'Other').withMicrophone();
      room.remoteParticipants.set(other.identity, other);
      rooms.push(room);
      options.onRoom?.(room);
      return room;
    },
    voice,
    settings,
    servers,
    currentUser: () => user,
    toast: {
      info: (text) => toasts.push(`info ${text}`),
      error: (text) => toasts.push(`error ${text}`),
      success: (text) => toasts.push(`success ${text}`),
    },
    t: (key) => key,
    sounds: { join: () => sounds.push('join'), leave: () => sounds.push('leave') },
    startSpeakingMonitor: (track, write) => {
      monitors.set(track, write);
      return () => {
        monitors.delete(track);
        write(false);
      };
    },
    graph,
    createAudioElement: () => {
      const element = document.createElement('audio');
      document.body.appendChild(element);
      return element;
    },
    isOnline: () => true,
    delay: async () => undefined,
    canCaptureDisplay: () => true,
  });
  const room = () => rooms[rooms.length - 1] as FakeRoom;
  const own = () => voice.getState().participants.find((entry) => entry.userId === ME);
  return {
    service,
    voice,
    settings,
    servers,
    rooms,
    room,
    posted,
    toasts,
    sounds,
    monitors,
    graph,
    api,
    own,
  };
}

beforeEach(() => {
  vi.stubGlobal('MediaStream', FakeStream);
  localStorage.clear();
  sessionStorage.clear();
  document.body.innerHTML = '';
});
afterEach(() => vi.unstubAllGlobals());

const outputs = () => [...document.querySelectorAll('audio')];

describe('joining a voice channel', () => {
  it('connects, lists everyone, plays the others, publishes the processed microphone and records the resume', async () => {
    const t = setup();
    t.settings.getState().setMemberVolume('s1', 'u-other', 150);
    await t.service.joinVoiceChannel('c1');
    const state = t.voice.getState();
    expect(t.room().connected).toEqual({ url: 'ws://media', token: 'tok' });
    expect(state.activeChannelId).toBe('c1');
    expect(state.connecting).toBe(false);
    expect(state.participants.map((p) => p.userId).sort()).toEqual([ME, 'u-other']);
    expect(state.channelParticipants.c1).toEqual(state.participants);
    expect(t.own()).toMatchObject({ isMuted: false, avatarUrl: 'me.png' });
    const other = t.room().remoteParticipants.get('u-other') as FakeRemoteParticipant;
    expect(other.volumes).toEqual({ microphone: 1.5, screen_share_audio: 1.5 });
    expect(outputs().map((element) => element.dataset.voiceUserId)).toEqual(['u-other']);
    const published = t.room().localParticipant.getTrackPublication('microphone');
    expect((published?.track?.mediaStreamTrack as unknown as FakeMediaTrack).label).toBe(
      'processed-1',
    );
    expect(t.room().localParticipant.micEnabled).toBe(true);
    expect(readResumeRecord()).toEqual({ scope: 'channel', roomId: 'c1', serverId: 's1' });
    expect(t.sounds).toEqual(['join']);
    expect(t.toasts).toEqual([]);
  });

  it('joins a member without the right to speak muted, with the toast, without touching the microphone', async () => {
    const t = setup({ grant: grant({ canPublishMicrophone: false }) });
    await t.service.joinVoiceChannel('c1');
    expect(t.voice.getState()).toMatchObject({ isMuted: true, canPublishMicrophone: false });
    expect(t.own()).toMatchObject({ isMuted: true, isSpeaking: false });
    expect(t.room().localParticipant.calls).toEqual([]);
    expect(t.toasts).toEqual(['info voice.service.joinNoSpeak']);
    await t.service.toggleMicrophoneMute();
    expect(t.toasts).toContain('info voice.service.noSpeakPermission');
    expect(t.room().localParticipant.calls).toEqual([]);
  });

  it('keeps the session muted when the microphone cannot be opened, and retries at the next sync', async () => {
    const t = setup({
      onRoom: (room) => {
        room.localParticipant.failCapture = 2;
      },
    });
    await t.service.joinVoiceChannel('c1');
    expect(t.room().localParticipant.calls.filter((c) => c === 'createAudioTrack')).toHaveLength(2);
    expect(t.voice.getState().isMuted).toBe(true);
    expect(t.toasts).toEqual(['info voice.service.joinMicFailed']);
    expect(t.voice.getState().activeChannelId).toBe('c1');
    // Muting toggles run a sync, which recovers the microphone.
    await t.service.toggleMicrophoneMute();
    await t.service.toggleMicrophoneMute();
    expect(t.room().localParticipant.getTrackPublication('microphone')).toBeDefined();
    expect(t.voice.getState().isMuted).toBe(false);
  });

  it('cleans up after a failed media connection and queues the leave that could not be posted', async () => {
    const t = setup({
      leaveFails: true,
      onRoom: (room) => {
        room.connectError = new Error('signal failed');
      },
    });
    await t.service.joinVoiceChannel('c1');
    expect(t.posted).toEqual(['leave channel c1']);
    expect(readPendingLeaves()).toEqual([{ scope: 'channel', roomId: 'c1' }]);
    expect(readResumeRecord()).toBeNull();
    expect(t.toasts).toEqual(['error voice.service.channelJoinFailed']);
    expect(t.voice.getState()).toMatchObject({
      activeChannelId: null,
      connecting: false,
      room: null,
    });
    expect(t.room().disconnected).toBe(true);
  });

  it('does nothing for the running room, and leaves the old room silently for another one', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    await t.service.joinVoiceChannel('c1');
    expect(t.rooms).toHaveLength(1);
    await t.service.joinVoiceChannel('c2');
    expect(t.rooms).toHaveLength(2);
    expect(t.rooms[0]?.disconnected).toBe(true);
    expect(t.posted).toEqual(['leave channel c1']);
    expect(t.sounds).toEqual(['join', 'join']);
    expect(readResumeRecord()?.roomId).toBe('c2');
  });
});

describe('leaving and losing the room', () => {
  it('leaves with the sound, removes playback, posts the leave and forgets the resume', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    await t.service.leaveVoiceChannel();
    expect(t.sounds).toEqual(['join', 'leave']);
    expect(outputs()).toEqual([]);
    expect(t.posted).toEqual(['leave channel c1']);
    expect(readResumeRecord()).toBeNull();
    expect(t.voice.getState().activeScope).toBeNull();
    expect(t.voice.getState().channelParticipants.c1?.length).toBe(2);
    const rawMedia = [...t.monitors.keys()];
    expect(rawMedia).toEqual([]);
  });

  it('keeps the resume record and posts nothing when the media server drops the room', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    t.room().emit('Disconnected');
    expect(t.voice.getState().activeChannelId).toBeNull();
    expect(readResumeRecord()).toEqual({ scope: 'channel', roomId: 'c1', serverId: 's1' });
    expect(t.posted).toEqual([]);
    expect(t.sounds).toEqual(['join']);
  });
});

describe('room events', () => {
  it('adds and removes participants with sounds, follows speakers, mutes and the own quality', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    const newcomer = new FakeRemoteParticipant('u-new', 'New').withMicrophone(true);
    t.room().join(newcomer);
    expect(t.voice.getState().participants.find((p) => p.userId === 'u-new')).toMatchObject({
      displayName: 'New',
      isMuted: true,
    });
    t.room().emit('ActiveSpeakersChanged', [t.room().remoteParticipants.get('u-other')]);
    expect(
      t.voice
        .getState()
        .participants.filter((p) => p.isSpeaking)
        .map((p) => p.userId),
    ).toEqual(['u-other']);
    const mic = newcomer.getTrackPublication('microphone');
    if (mic) mic.isMuted = false;
    t.room().emit('TrackUnmuted', mic, newcomer);
    expect(t.voice.getState().participants.find((p) => p.userId === 'u-new')?.isMuted).toBe(false);
    t.room().emit('ConnectionQualityChanged', 'poor', t.room().localParticipant);
    t.room().emit('ConnectionQualityChanged', 'lost', newcomer);
    expect(t.voice.getState().connectionQuality).toBe('poor');
    t.room().leave('u-new');
    expect(t.voice.getState().participants.map((p) => p.userId)).not.toContain('u-new');
    expect(t.sounds).toEqual(['join', 'join', 'leave']);
    expect(outputs().map((element) => element.dataset.voiceUserId)).toEqual(['u-other']);
  });

  it('marks a remote speaker from its level monitor only while it is not muted', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    const other = t.room().remoteParticipants.get('u-other') as FakeRemoteParticipant;
    const write = t.monitors.get(
      other.getTrackPublication('microphone')?.track?.mediaStreamTrack as MediaStreamTrack,
    );
    write?.(true);
    const entry = () => t.voice.getState().participants.find((p) => p.userId === 'u-other');
    expect(entry()?.isSpeaking).toBe(true);
    t.voice.getState().updateParticipant('u-other', { isMuted: true, isSpeaking: false });
    write?.(true);
    expect(entry()?.isSpeaking).toBe(false);
  });

  it('plays a locally muted member at 0 and re-applies volumes when the settings change', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    const other = t.room().remoteParticipants.get('u-other') as FakeRemoteParticipant;
    expect(other.volumes.microphone).toBe(1);
    t.settings.getState().setMemberLocallyMuted('s1', 'u-other', true);
    expect(other.volumes).toEqual({ microphone: 0, screen_share_audio: 0 });
  });
});

describe('microphone state', () => {
  it('deafens: no playback and the microphone off; undeafening keeps a manual mute', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    await t.service.toggleMicrophoneMute();
    expect(t.room().localParticipant.micEnabled).toBe(false);
    await t.service.toggleDeafen();
    expect(outputs()).toEqual([]);
    expect(t.voice.getState().isDeafened).toBe(true);
    await t.service.toggleDeafen();
    expect(outputs()).toHaveLength(1);
    expect(t.room().localParticipant.micEnabled).toBe(false);
    await t.service.toggleMicrophoneMute();
    expect(t.room().localParticipant.micEnabled).toBe(true);
    expect(t.voice.getState().isMuted).toBe(false);
  });

  it('in push-to-talk mode sends only while the shortcut is held; open mic clears a held key', async () => {
    const t = setup();
    t.settings.getState().setVoiceActivationMode('push-to-talk');
    await t.service.joinVoiceChannel('c1');
    expect(t.room().localParticipant.micEnabled).toBe(false);
    await t.service.setPushToTalkActive(true);
    expect(t.room().localParticipant.micEnabled).toBe(true);
    await t.service.setPushToTalkActive(false);
    expect(t.room().localParticipant.micEnabled).toBe(false);
    await t.service.setPushToTalkActive(true);
    t.settings.getState().setVoiceActivationMode('open-mic');
    expect(t.voice.getState().pushToTalkPressed).toBe(false);
    await vi.waitFor(() => expect(t.room().localParticipant.micEnabled).toBe(true));
  });

  it('a server mute blocks unmuting and lifting it brings the microphone back', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    t.servers.getState().setMembers('s1', [member(ME, { isMuted: true }), member('u-other')]);
    await t.service.syncServerVoiceMuteState('s1', true);
    expect(t.room().localParticipant.micEnabled).toBe(false);
    expect(t.toasts).toEqual(['info voice.service.serverMutedStillListening']);
    await t.service.toggleMicrophoneMute();
    expect(t.toasts).toContain('info voice.service.serverMutedBlocked');
    t.servers.getState().setMembers('s1', [member(ME), member('u-other')]);
    await t.service.syncServerVoiceMuteState('s1', false);
    expect(t.room().localParticipant.micEnabled).toBe(true);
  });

  it('switching suppression off and on swaps the published media without unpublishing', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    const publication = () => t.room().localParticipant.getTrackPublication('microphone');
    const first = publication()?.track?.mediaStreamTrack as unknown as FakeMediaTrack;
    t.settings.getState().setNoiseSuppressionEnabled(false);
    await vi.waitFor(() =>
      expect((publication()?.track?.mediaStreamTrack as unknown as FakeMediaTrack).label).toBe(
        'raw',
      ),
    );
    expect(first.readyState).toBe('ended');
    t.settings.getState().setNoiseSuppressionEnabled(true);
    await vi.waitFor(() =>
      expect((publication()?.track?.mediaStreamTrack as unknown as FakeMediaTrack).label).toBe(
        'processed-2',
      ),
    );
    expect(t.room().localParticipant.calls.filter((c) => c === 'publishTrack')).toHaveLength(1);
    expect(t.room().localParticipant.calls).not.toContain('unpublishTrack');
  });

  it('each new session starts with the manual mute off', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    await t.service.toggleMicrophoneMute();
    await t.service.leaveVoiceChannel();
    await t.service.joinVoiceChannel('c1');
    expect(t.voice.getState().manualMutePreference).toBe(false);
    expect(t.room().localParticipant.micEnabled).toBe(true);
  });
});

describe('screen share and camera', () => {
  it.each([
    ['720p', 60, 4_000_000, 'motion', 1280],
    ['1080p', 30, 5_000_000, 'detail', 1920],
    ['900p', 30, 3_500_000, 'text', 1600],
  ] as const)(
    'starts %s at %i FPS with its bitrate and hint',
    async (resolution, frameRate, bitrate, hint, width) => {
      const t = setup();
      await t.service.joinVoiceChannel('c1');
      t.voice.getState().setScreenSharePreferences({ resolution, frameRate, includeAudio: false });
      await t.service.startScreenShare();
      const call = t
        .room()
        .localParticipant.calls.find((c) => c.startsWith('setScreenShareEnabled:true'));
      const [capture, publish] = JSON.parse(call?.split(':').slice(2).join(':') ?? '[]') as [
        { contentHint: string; resolution: { width: number; frameRate: number } },
        { screenShareEncoding: { maxBitrate: number; maxFramerate: number } },
      ];
      expect(capture.contentHint).toBe(hint);
      expect(capture.resolution).toMatchObject({ width, frameRate });
      expect(publish.screenShareEncoding).toEqual({ maxBitrate: bitrate, maxFramerate: frameRate });
      expect(t.voice.getState().activeScreenShareUserId).toBe(ME);
      expect(t.own()).toMatchObject({
        isScreenSharing: true,
        screenShareLabel: 'voice.screenShare.surface.default',
      });
      expect(t.toasts).toEqual(['success voice.screenShare.started']);
    },
  );

  it('says nothing when the picker is closed, and refuses a share in a conversation call', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    t.room().localParticipant.failScreenShare = Object.assign(new Error('closed'), {
      name: 'NotAllowedError',
    });
    await t.service.startScreenShare();
    expect(t.toasts).toEqual([]);
    expect(t.voice.getState().screenShareStarting).toBe(false);
    await t.service.joinConversationVoice('v1');
    await t.service.startScreenShare();
    expect(t.toasts).toEqual(['info voice.screenShare.requireVoice']);
  });

  it('a remote share that ends closes its centre view; the camera gives a tile', async () => {
    const t = setup();
    await t.service.joinVoiceChannel('c1');
    const other = t.room().remoteParticipants.get('u-other') as FakeRemoteParticipant;
    const { FakePublication, FakeTrack } = await import('./testRoom');
    const share = new FakePublication('screen_share', new FakeTrack(fakeMedia('s'), 'video'));
    other.publications.set('screen_share', share);
    t.room().emit('TrackSubscribed', share.track, share, other);
    t.voice.getState().setActiveScreenShare('u-other');
    other.publications.delete('screen_share');
    t.room().emit('TrackUnpublished', share, other);
    expect(t.voice.getState().activeScreenShareUserId).toBeNull();
    await t.service.switchCamera(true);
    expect(t.voice.getState().cameraTracks.map((entry) => [entry.userId, entry.isLocal])).toEqual([
      [ME, true],
    ]);
    expect(t.voice.getState().localCameraEnabled).toBe(true);
    await t.service.switchCamera(false);
    expect(t.voice.getState().cameraTracks).toEqual([]);
  });
});
