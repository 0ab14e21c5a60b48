// The one voice session: admission from the REST API, the media room, the
// participants mirrored into the VoiceStore, playback at per-user volumes,
// deafen, speaking detection, screen share and camera, and leaving (with a
// queue for leave notices the service did not receive).
import { getApiErrorText } from '../core/api/errorText';
import type { VoiceJoinGrant } from '../core/api/models';
import type { Translate } from '../core/i18n/translate';
import type { SettingsStore } from '../core/settings/settingsStore';
import type { ServerStoreState } from '../core/stores/serverStore';
import type { CurrentUser, VoiceParticipant, VoiceParticipantEntry } from '../core/types';
import { toVoiceParticipant } from '../core/types';
import { MicrophonePipeline } from './microphone';
import { createPendingLeaveQueue, type PendingLeaveQueue } from './pendingLeaves';
import type { SuppressionGraph } from './rnnoise/noiseSuppressionGraph';
import type {
  ConnectionQualityValue,
  RemoteRoomParticipant,
  RoomClient,
  RoomOptions,
  RoomParticipant,
  RoomTrack,
  TrackPublication,
} from './roomClient';
import { screenShareProfile, surfaceKey } from './screenShareProfiles';
import {
  clearResumeRecord,
  readResumeRecord,
  writeResumeRecord,
  type PendingVoiceLeave,
  type VoiceResumeRecord,
} from './voiceStorage';
import type { CameraTrackEntry, ScreenShareEntry, VoiceScope, VoiceStore } from './voiceStore';

export interface VoiceApi {
  joinChannel: (channelId: string) => Promise<VoiceJoinGrant>;
  leaveChannel: (channelId: string) => Promise<unknown>;
  joinConversation: (conversationId: string) => Promise<VoiceJoinGrant>;
  leaveConversation: (conversationId: string) => Promise<unknown>;
  conversationParticipants: (conversationId: string) => Promise<VoiceParticipantEntry[]>;
  pingConversation: (conversationId: string) => Promise<unknown>;
}

export interface VoiceServiceDeps {
  api: VoiceApi;
  createRoom: (options: RoomOptions) => RoomClient;
  voice: { getState: () => VoiceStore };
  settings: {
    getState: () => SettingsStore;
    subscribe: (listener: (state: SettingsStore, previous: SettingsStore) => void) => () => void;
  };
  servers: { getState: () => ServerStoreState };
  currentUser: () => CurrentUser | null;
  toast: {
    info: (text: string) => void;
    error: (text: string) => void;
    success: (text: string) => void;
  };
  t: Translate;
  sounds: { join: () => void; leave: () => void };
  startSpeakingMonitor: (track: MediaStreamTrack, write: (loud: boolean) => void) => () => void;
  graph: SuppressionGraph;
  createAudioElement: () => HTMLAudioElement;
  isOnline: () => boolean;
  delay: (ms: number) => Promise<void>;
  /** Whether the platform can capture a display at all. */
  canCaptureDisplay: () => boolean;
}

type Listener = (...args: unknown[]) => void;

export class VoiceService {
  private room: RoomClient | null = null;
  private localMonitorStop: (() => void) | null = null;
  private readonly micElements = new Map<string, HTMLAudioElement>();
  private readonly screenElements = new Map<string, HTMLAudioElement>();
  private readonly remoteMonitors = new Map<string, () => void>();
  private readonly participantListeners = new Map<RoomParticipant, Listener>();
  readonly microphone: MicrophonePipeline;
  readonly pendingLeaves: PendingLeaveQueue;
  private ownSpeakingLevel = false;

  constructor(private readonly deps: VoiceServiceDeps) {
    this.microphone = new MicrophonePipeline({
      currentRoom: () => this.room,
      store: () => deps.voice.getState(),
      settings: () => deps.settings.getState(),
      isServerMuted: () => this.isServerMuted(),
      graph: deps.graph,
      updateOwnEntry: (patch) => {
        const own = this.ownUserId();
        if (own) this.store().updateParticipant(own, patch);
      },
      ownIsSpeaking: () =>
        this.store().participants.find((entry) => entry.userId === this.ownUserId())?.isSpeaking ??
        false,
      delay: deps.delay,
    });
    this.pendingLeaves = createPendingLeaveQueue({
      postLeave: (entry) => this.postLeave(entry),
      isOnline: deps.isOnline,
    });
    deps.settings.subscribe((state, previous) => this.onSettingsChanged(state, previous));
  }

  get currentRoom(): RoomClient | null {
    return this.room;
  }

  private store(): VoiceStore {
    return this.deps.voice.getState();
  }

  private ownUserId(): string | null {
    return this.deps.currentUser()?.id ?? null;
  }

  /** The server whose channel lists hold `channelId`. */
  serverOfChannel(channelId: string | null): string | null {
    if (!channelId) return null;
    const { channels } = this.deps.servers.getState();
    for (const [serverId, list] of Object.entries(channels)) {
      if (list?.some((channel) => channel.id === channelId)) return serverId;
    }
    return null;
  }

  sessionServerId(): string | null {
    return this.serverOfChannel(this.store().activeChannelId);
  }

  private isServerMutedIn(serverId: string | null): boolean {
    const own = this.ownUserId();
    if (!serverId || !own) return false;
    const members = this.deps.servers.getState().members[serverId] ?? [];
    return members.find((member) => member.userId === own)?.isMuted ?? false;
  }

  isServerMuted(): boolean {
    return this.isServerMutedIn(this.sessionServerId());
  }

  private postLeave(entry: PendingVoiceLeave): Promise<unknown> {
    return entry.scope === 'channel'
      ? this.deps.api.leaveChannel(entry.roomId)
      : this.deps.api.leaveConversation(entry.roomId);
  }

  /** Posts a leave; a failed post goes to the queue. */
  private async postLeaveOrQueue(entry: PendingVoiceLeave): Promise<void> {
    try {
      await this.postLeave(entry);
    } catch {
      this.pendingLeaves.enqueue(entry);
    }
  }

  peekVoiceResume(): VoiceResumeRecord | null {
    return readResumeRecord();
  }

  // ---- join and leave ----

  joinVoiceChannel(channelId: string): Promise<void> {
    return this.join('channel', channelId, 'voice.service.channelJoinFailed');
  }

  joinConversationVoice(conversationId: string): Promise<void> {
    return this.join('conversation', conversationId, 'voice.service.conversationJoinFailed');
  }

  private async join(scope: VoiceScope, roomId: string, failureKey: string): Promise<void> {
    const before = this.store();
    const sameRoom =
      before.activeScope === scope &&
      (scope === 'channel' ? before.activeChannelId : before.activeConversationId) === roomId;
    if (sameRoom) return;
    if (this.room || before.activeScope) await this.leaveActiveVoiceSession({ playSound: false });
    const store = this.store();
    store.setConnecting(true);
    store.setConnectionQuality('unknown');
    let room: RoomClient | null = null;
    try {
      const grant =
        scope === 'channel'
          ? await this.deps.api.joinChannel(roomId)
          : await this.deps.api.joinConversation(roomId);
      room = this.deps.createRoom({ dynacast: true, webAudioMix: true });
      this.room = room;
      store.setRoom(room);
      store.setSessionPublishCapabilities({
        canPublishMicrophone: grant.canPublishMicrophone,
        canShareScreen: grant.canShareScreen,
      });
      if (scope === 'channel') {
        store.setActiveChannel(roomId);
        store.setMuted(this.isServerMutedIn(this.serverOfChannel(roomId)));
      } else {
        store.setActiveConversation(roomId);
        store.setMuted(false);
      }
      if (!grant.canPublishMicrophone) store.setMuted(true);
      store.setParticipants((grant.participants ?? []).map(toVoiceParticipant));
      this.subscribeRoom(room);
      await room.connect(grant.url, grant.token);
      if (this.room !== room) throw new Error('the session was replaced while connecting');
      writeResumeRecord({
        scope,
        roomId,
        serverId: scope === 'channel' ? this.serverOfChannel(roomId) : null,
      });
      const local = room.localParticipant;
      this.store().addParticipant(this.toParticipant(local, true));
      this.subscribeParticipant(local);
      this.refreshEntry(local);
      this.store().setConnectionQuality(local.connectionQuality);
      this.recomputeScreenShares();
      await this.startMicrophoneOnJoin(room, grant.canPublishMicrophone);
      for (const remote of room.remoteParticipants.values()) {
        this.store().addParticipant(this.toParticipant(remote, false));
        this.subscribeParticipant(remote);
        this.refreshEntry(remote);
        this.attachMicrophoneAudio(remote);
        this.attachScreenShareAudio(remote);
      }
      this.recomputeScreenShares();
      this.recomputeCameraTracks();
      this.deps.sounds.join();
    } catch (error) {
      console.info('[voice] join failed', error);
      this.stopLocalMonitor();
      await this.microphone.teardown(room);
      if (room) {
        if (this.room === room) this.room = null;
        await room.disconnect().catch(() => undefined);
      }
      this.removeAllRemoteAudio();
      this.deps.graph.teardown();
      this.microphone.resetFlags();
      await this.postLeaveOrQueue({ scope, roomId });
      clearResumeRecord();
      this.deps.toast.error(this.deps.t(failureKey));
      this.store().resetConnection();
      this.room = null;
    } finally {
      this.store().setConnecting(false);
    }
  }

  private async startMicrophoneOnJoin(room: RoomClient, canSpeak: boolean): Promise<void> {
    const own = this.ownUserId() ?? room.localParticipant.identity;
    if (!canSpeak) {
      this.store().setMuted(true);
      this.store().updateParticipant(own, { isMuted: true, isSpeaking: false });
      this.deps.toast.info(this.deps.t('voice.service.joinNoSpeak'));
      return;
    }
    try {
      await this.microphone.start(room);
      this.refreshEntry(room.localParticipant);
      this.startLocalMonitor(own);
    } catch (error) {
      console.info('[voice] microphone publish skipped', error);
      await this.microphone.teardown(room);
      this.store().setMuted(true);
      this.store().updateParticipant(own, { isMuted: true, isSpeaking: false });
      this.deps.toast.info(this.deps.t('voice.service.joinMicFailed'));
    }
  }

  async leaveActiveVoiceSession(options: { playSound?: boolean } = {}): Promise<void> {
    const playSound = options.playSound ?? true;
    const { activeScope, activeChannelId, activeConversationId } = this.store();
    this.stopLocalMonitor();
    const room = this.room;
    if (room) {
      if (playSound) this.deps.sounds.leave();
      await this.stopScreenShare(true);
      this.removeAllRemoteAudio();
      await this.microphone.teardown(room);
      this.room = null;
      this.unsubscribeParticipants();
      await room.disconnect().catch(() => undefined);
    } else {
      this.removeAllRemoteAudio();
      await this.microphone.teardown(null);
    }
    this.deps.graph.teardown();
    this.microphone.resetFlags();
    clearResumeRecord();
    if (activeScope === 'channel' && activeChannelId) {
      await this.postLeaveOrQueue({ scope: 'channel', roomId: activeChannelId });
    } else if (activeScope === 'conversation' && activeConversationId) {
      await this.postLeaveOrQueue({ scope: 'conversation', roomId: activeConversationId });
    }
    void this.pendingLeaves.flush();
    this.store().resetConnection();
  }

  leaveVoiceChannel(): Promise<void> {
    return this.leaveActiveVoiceSession();
  }

  leaveConversationVoice(): Promise<void> {
    return this.leaveActiveVoiceSession();
  }

  async refreshConversationVoiceParticipants(conversationId: string): Promise<void> {
    let list: VoiceParticipant[] = [];
    try {
      list = (await this.deps.api.conversationParticipants(conversationId)).map(toVoiceParticipant);
    } catch {
      list = [];
    }
    this.store().setConversationParticipantsSnapshot([conversationId], { [conversationId]: list });
  }

  async pingConversationVoice(conversationId: string): Promise<void> {
    await this.deps.api.pingConversation(conversationId);
  }

  // ---- participants ----

  private avatarOf(userId: string, isLocal: boolean): string | null {
    const state = this.store();
    const fromSession = state.participants.find((entry) => entry.userId === userId)?.avatarUrl;
    if (fromSession) return fromSession;
    const roomList =
      state.activeScope === 'channel' && state.activeChannelId
        ? state.channelParticipants[state.activeChannelId]
        : state.activeScope === 'conversation' && state.activeConversationId
          ? state.conversationParticipants[state.activeConversationId]
          : undefined;
    const fromRoom = roomList?.find((entry) => entry.userId === userId)?.avatarUrl;
    if (fromRoom) return fromRoom;
    if (isLocal) return this.deps.currentUser()?.avatarUrl ?? null;
    return null;
  }

  private toParticipant(participant: RoomParticipant, isLocal: boolean): VoiceParticipant {
    return {
      userId: participant.identity,
      displayName: participant.name || participant.identity,
      avatarUrl: this.avatarOf(participant.identity, isLocal),
      isMuted: !participant.isMicrophoneEnabled,
      isSpeaking: participant.isSpeaking,
      isScreenSharing: false,
      screenShareLabel: null,
    };
  }

  private refreshEntry(participant: RoomParticipant): void {
    this.store().updateParticipant(participant.identity, {
      isMuted: !participant.isMicrophoneEnabled,
      isSpeaking: participant.isSpeaking,
    });
  }

  private subscribeParticipant(participant: RoomParticipant): void {
    if (this.participantListeners.has(participant)) return;
    const listener: Listener = (...args) => {
      const publication = args.find(isPublication);
      if (publication && publication.source !== 'microphone') return;
      this.refreshEntry(participant);
    };
    this.participantListeners.set(participant, listener);
    participant.on('IsSpeakingChanged', listener);
    participant.on('TrackMuted', listener);
    participant.on('TrackUnmuted', listener);
  }

  private unsubscribeParticipants(): void {
    for (const [participant, listener] of this.participantListeners) {
      participant.off('IsSpeakingChanged', listener);
      participant.off('TrackMuted', listener);
      participant.off('TrackUnmuted', listener);
    }
    this.participantListeners.clear();
  }

  private subscribeRoom(room: RoomClient): void {
    const current = () => this.room === room;
    room.on('ParticipantConnected', (participant) => {
      if (!current() || !isRemote(participant)) return;
      this.store().addParticipant(this.toParticipant(participant, false));
      this.subscribeParticipant(participant);
      this.refreshEntry(participant);
      this.attachMicrophoneAudio(participant);
      this.attachScreenShareAudio(participant);
      this.recomputeScreenShares();
      this.deps.sounds.join();
    });
    room.on('ParticipantDisconnected', (participant) => {
      if (!current() || !isParticipant(participant)) return;
      this.detachMicrophoneAudio(participant.identity);
      this.detachScreenShareAudio(participant.identity);
      const listener = this.participantListeners.get(participant);
      if (listener) {
        participant.off('IsSpeakingChanged', listener);
        participant.off('TrackMuted', listener);
        participant.off('TrackUnmuted', listener);
        this.participantListeners.delete(participant);
      }
      this.store().removeParticipant(participant.identity);
      this.recomputeScreenShares();
      this.recomputeCameraTracks();
      this.deps.sounds.leave();
    });
    room.on('ActiveSpeakersChanged', (speakers) => {
      if (!current()) return;
      const ids = new Set(
        (Array.isArray(speakers) ? speakers : []).filter(isParticipant).map((p) => p.identity),
      );
      for (const entry of this.store().participants) {
        const speaking = ids.has(entry.userId);
        if (entry.isSpeaking !== speaking) {
          this.store().updateParticipant(entry.userId, { isSpeaking: speaking });
        }
      }
    });
    const onMute = (publication: unknown, participant: unknown) => {
      if (!current() || !isPublication(publication) || !isParticipant(participant)) return;
      if (publication.source === 'microphone') this.refreshEntry(participant);
      // A camera turned off stays published, muted: its tile goes.
      if (publication.source === 'camera') this.recomputeCameraTracks();
    };
    room.on('TrackMuted', onMute);
    room.on('TrackUnmuted', onMute);
    const onPublication = (publication: unknown) => {
      if (!current() || !isPublication(publication)) return;
      if (publication.source === 'screen_share' || publication.source === 'screen_share_audio') {
        this.recomputeScreenShares();
      } else if (publication.source === 'camera') {
        this.recomputeCameraTracks();
      }
    };
    room.on('LocalTrackPublished', onPublication);
    room.on('LocalTrackUnpublished', onPublication);
    room.on('TrackPublished', onPublication);
    room.on('TrackUnpublished', onPublication);
    room.on('TrackSubscribed', (_track, publication, participant) => {
      if (!current() || !isPublication(publication) || !isRemote(participant)) return;
      if (publication.source === 'microphone') this.attachMicrophoneAudio(participant);
      if (publication.source === 'screen_share_audio') this.attachScreenShareAudio(participant);
      onPublication(publication);
    });
    room.on('TrackUnsubscribed', (_track, publication, participant) => {
      if (!current() || !isPublication(publication) || !isParticipant(participant)) return;
      if (publication.source === 'microphone') this.detachMicrophoneAudio(participant.identity);
      if (publication.source === 'screen_share_audio') {
        this.detachScreenShareAudio(participant.identity);
      }
      onPublication(publication);
    });
    room.on('ConnectionQualityChanged', (quality, participant) => {
      if (!current() || !isParticipant(participant)) return;
      if (
        participant === room.localParticipant ||
        participant.identity === room.localParticipant.identity
      ) {
        this.store().setConnectionQuality(toQuality(quality));
      }
    });
    room.on('Disconnected', () => {
      if (!current()) return;
      // The media connection ended by itself: clean up locally, keep the resume record.
      this.stopLocalMonitor();
      this.removeAllRemoteAudio();
      void this.microphone.teardown(null);
      this.deps.graph.teardown();
      this.microphone.resetFlags();
      this.unsubscribeParticipants();
      this.store().resetConnection();
      this.room = null;
    });
  }

  // ---- playback ----

  private volumeFor(userId: string): number {
    const serverId = this.sessionServerId();
    if (!serverId) return 1;
    const settings = this.deps.settings.getState();
    if ((settings.localMutedUsersByServer[serverId] ?? []).includes(userId)) return 0;
    const stored = settings.memberVolumesByServer[serverId]?.[userId] ?? 100;
    return stored / 100;
  }

  private applyVolume(participant: RemoteRoomParticipant): void {
    const volume = this.volumeFor(participant.identity);
    participant.setVolume(volume, 'microphone');
    participant.setVolume(volume, 'screen_share_audio');
  }

  private outputElement(
    map: Map<string, HTMLAudioElement>,
    userId: string,
    source: string,
  ): HTMLAudioElement {
    let element = map.get(userId);
    if (!element) {
      element = this.deps.createAudioElement();
      element.dataset.voiceUserId = userId;
      element.dataset.voiceSource = source;
      map.set(userId, element);
    }
    element.autoplay = true;
    return element;
  }

  private attachMicrophoneAudio(participant: RemoteRoomParticipant): void {
    if (this.store().isDeafened) return;
    for (const publication of participant.audioTrackPublications.values()) {
      if (publication.source !== 'microphone' || !publication.track) continue;
      const element = this.outputElement(this.micElements, participant.identity, 'microphone');
      publication.track.attach(element);
      this.applyVolume(participant);
      this.startRemoteMonitor(participant.identity, publication.track);
    }
  }

  private attachScreenShareAudio(participant: RemoteRoomParticipant): void {
    if (this.store().isDeafened) return;
    for (const publication of participant.audioTrackPublications.values()) {
      if (publication.source !== 'screen_share_audio' || !publication.track) continue;
      const element = this.outputElement(
        this.screenElements,
        participant.identity,
        'screen_share_audio',
      );
      publication.track.attach(element);
      this.applyVolume(participant);
    }
  }

  private detachFrom(map: Map<string, HTMLAudioElement>, userId: string, source: string): void {
    const element = map.get(userId);
    map.delete(userId);
    const participant = this.room?.remoteParticipants.get(userId);
    if (participant && element) {
      for (const publication of participant.audioTrackPublications.values()) {
        if (publication.source === source) publication.track?.detach(element);
      }
    }
    if (element) {
      element.srcObject = null;
      element.remove();
    }
  }

  private detachMicrophoneAudio(userId: string): void {
    this.detachFrom(this.micElements, userId, 'microphone');
    this.remoteMonitors.get(userId)?.();
    this.remoteMonitors.delete(userId);
  }

  private detachScreenShareAudio(userId: string): void {
    this.detachFrom(this.screenElements, userId, 'screen_share_audio');
  }

  private removeAllRemoteAudio(): void {
    for (const userId of [...this.micElements.keys()]) this.detachMicrophoneAudio(userId);
    for (const userId of [...this.screenElements.keys()]) this.detachScreenShareAudio(userId);
    for (const stop of this.remoteMonitors.values()) stop();
    this.remoteMonitors.clear();
  }

  private reapplyVolumes(): void {
    const room = this.room;
    if (!room) return;
    for (const element of [...this.micElements.values(), ...this.screenElements.values()]) {
      element.autoplay = true;
      void element.play?.()?.catch(() => undefined);
    }
    for (const participant of room.remoteParticipants.values()) this.applyVolume(participant);
  }

  // ---- speaking ----

  private monitorWriter(userId: string, own: boolean) {
    return (loud: boolean) => {
      const entry = this.store().participants.find((item) => item.userId === userId);
      if (own) this.ownSpeakingLevel = loud;
      if (!entry) return;
      const speaking = !entry.isMuted && loud;
      if (entry.isSpeaking !== speaking)
        this.store().updateParticipant(userId, { isSpeaking: speaking });
    };
  }

  private startLocalMonitor(userId: string): void {
    this.stopLocalMonitor();
    const raw = this.microphone.rawMedia;
    if (!raw) return;
    this.localMonitorStop = this.deps.startSpeakingMonitor(raw, this.monitorWriter(userId, true));
  }

  private stopLocalMonitor(): void {
    const stop = this.localMonitorStop;
    this.localMonitorStop = null;
    this.ownSpeakingLevel = false;
    stop?.();
  }

  private startRemoteMonitor(userId: string, track: RoomTrack): void {
    this.remoteMonitors.get(userId)?.();
    this.remoteMonitors.set(
      userId,
      this.deps.startSpeakingMonitor(track.mediaStreamTrack, this.monitorWriter(userId, false)),
    );
  }

  get ownLevelLoud(): boolean {
    return this.ownSpeakingLevel;
  }

  // ---- deafen, mute, push-to-talk ----

  async toggleDeafen(): Promise<void> {
    const room = this.room;
    if (!room) return;
    const deafened = !this.store().isDeafened;
    this.store().setDeafened(deafened);
    const own = this.ownUserId();
    if (deafened && own) this.store().updateParticipant(own, { isSpeaking: false });
    await this.microphone.syncEnabled();
    for (const participant of room.remoteParticipants.values()) {
      if (deafened) {
        this.detachMicrophoneAudio(participant.identity);
        this.detachScreenShareAudio(participant.identity);
      } else {
        this.attachMicrophoneAudio(participant);
        this.attachScreenShareAudio(participant);
      }
    }
  }

  async toggleMicrophoneMute(): Promise<void> {
    if (!this.room) return;
    if (this.isServerMuted()) {
      this.deps.toast.info(this.deps.t('voice.service.serverMutedBlocked'));
      return;
    }
    if (!this.store().canPublishMicrophone) {
      this.deps.toast.info(this.deps.t('voice.service.noSpeakPermission'));
      return;
    }
    this.microphone.manualMute = !this.microphone.manualMute;
    this.store().setManualMutePreference(this.microphone.manualMute);
    await this.microphone.syncEnabled();
  }

  async setPushToTalkActive(pressed: boolean): Promise<void> {
    this.microphone.pushToTalk = pressed;
    this.store().setPushToTalkPressed(pressed);
    if (this.room) await this.microphone.syncEnabled();
  }

  async syncServerVoiceMuteState(serverId: string, isMuted: boolean): Promise<void> {
    if (!this.room || serverId !== this.sessionServerId()) return;
    if (isMuted) {
      this.store().setMuted(true);
      this.deps.toast.info(this.deps.t('voice.service.serverMutedStillListening'));
    }
    await this.microphone.syncEnabled();
  }

  private onSettingsChanged(state: SettingsStore, previous: SettingsStore): void {
    if (!this.room) return;
    if (state.noiseSuppressionEnabled !== previous.noiseSuppressionEnabled) {
      this.microphone.markRefreshPending();
      void this.microphone
        .refresh()
        .catch((error: unknown) => console.info('[voice] pipeline refresh failed', error));
    }
    if (state.voiceActivationMode !== previous.voiceActivationMode) {
      if (state.voiceActivationMode !== 'push-to-talk' && this.microphone.pushToTalk) {
        this.microphone.pushToTalk = false;
        this.store().setPushToTalkPressed(false);
      }
      void this.microphone.syncEnabled();
    }
    if (
      state.localMutedUsersByServer !== previous.localMutedUsersByServer ||
      state.memberVolumesByServer !== previous.memberVolumesByServer
    ) {
      this.reapplyVolumes();
    }
  }

  // ---- screen share and camera ----

  recomputeScreenShares(): void {
    const room = this.room;
    const entries: ScreenShareEntry[] = [];
    if (room) {
      const everyone: [RoomParticipant, boolean][] = [
        [room.localParticipant, true],
        ...[...room.remoteParticipants.values()].map((p): [RoomParticipant, boolean] => [p, false]),
      ];
      for (const [participant, isLocal] of everyone) {
        const video = participant.getTrackPublication('screen_share');
        if (!video) continue;
        const audio = participant.getTrackPublication('screen_share_audio');
        const videoTrack = video.track ?? null;
        const surface = this.deps.t(
          `voice.screenShare.surface.${surfaceKey(videoTrack?.mediaStreamTrack.getSettings?.().displaySurface)}`,
        );
        entries.push({
          userId: participant.identity,
          displayName: participant.name || participant.identity,
          label: this.deps.t('voice.screenShare.label', { value: surface }),
          surfaceLabel: surface,
          isLocal,
          videoTrack,
          audioTrack: audio?.track ?? null,
        });
      }
    }
    const store = this.store();
    store.setScreenShares(entries);
    for (const entry of this.store().participants) {
      const share = entries.find((item) => item.userId === entry.userId);
      const label = share?.surfaceLabel ?? null;
      if (entry.isScreenSharing !== !!share || entry.screenShareLabel !== label) {
        this.store().updateParticipant(entry.userId, {
          isScreenSharing: !!share,
          screenShareLabel: label,
        });
      }
    }
  }

  recomputeCameraTracks(): void {
    const room = this.room;
    const entries: CameraTrackEntry[] = [];
    if (room) {
      const local = room.localParticipant.getTrackPublication('camera');
      if (local?.track && local.kind === 'video' && !local.isMuted) {
        entries.push({
          userId: room.localParticipant.identity,
          isLocal: true,
          videoTrack: local.track,
        });
      }
      for (const remote of room.remoteParticipants.values()) {
        const publication = remote.getTrackPublication('camera');
        if (publication?.track && !publication.isMuted) {
          entries.push({ userId: remote.identity, isLocal: false, videoTrack: publication.track });
        }
      }
    }
    this.store().setCameraTracks(entries);
  }

  async startScreenShare(silent = false): Promise<void> {
    const room = this.room;
    const store = this.store();
    if (!room || !store.activeChannelId) {
      this.deps.toast.info(this.deps.t('voice.screenShare.requireVoice'));
      return;
    }
    if (!store.canShareScreen) {
      this.deps.toast.info(this.deps.t('voice.screenShare.notAllowed'));
      return;
    }
    if (!this.deps.canCaptureDisplay()) {
      this.deps.toast.error(this.deps.t('voice.screenShare.unsupported'));
      return;
    }
    store.setScreenShareStarting(true);
    try {
      const preferences = store.screenSharePreferences;
      const profile = screenShareProfile(preferences);
      await room.localParticipant.setScreenShareEnabled(
        true,
        {
          audio: preferences.includeAudio,
          systemAudio: preferences.includeAudio ? 'include' : 'exclude',
          resolution: {
            width: profile.width,
            height: profile.height,
            frameRate: profile.frameRate,
          },
          contentHint: profile.contentHint,
          surfaceSwitching: 'include',
          selfBrowserSurface: 'exclude',
          video: true,
        },
        {
          screenShareEncoding: { maxBitrate: profile.maxBitrate, maxFramerate: profile.frameRate },
        },
      );
      this.recomputeScreenShares();
      const own = this.ownUserId() ?? room.localParticipant.identity;
      this.store().setActiveScreenShare(own);
      if (!silent) this.deps.toast.success(this.deps.t('voice.screenShare.started'));
    } catch (error) {
      const name = error instanceof Error ? error.name : '';
      if (name !== 'AbortError' && name !== 'NotAllowedError') {
        console.info('[voice] screen share start failed', error);
        this.deps.toast.error(this.deps.t('voice.screenShare.startFailed'));
      }
    } finally {
      this.store().setScreenShareStarting(false);
    }
  }

  async stopScreenShare(silent = false): Promise<void> {
    const room = this.room;
    if (!room) return;
    const local = room.localParticipant;
    if (!local.isScreenShareEnabled && !local.getTrackPublication('screen_share')) {
      this.recomputeScreenShares();
      return;
    }
    await local.setScreenShareEnabled(false).catch(() => undefined);
    this.recomputeScreenShares();
    if (!silent) this.deps.toast.info(this.deps.t('voice.screenShare.stopped'));
  }

  async restartScreenShare(): Promise<void> {
    await this.stopScreenShare(true);
    await this.startScreenShare(true);
  }

  async switchCamera(enabled: boolean): Promise<void> {
    const room = this.room;
    if (!room || this.store().cameraStarting) return;
    this.store().setCameraStarting(true);
    try {
      await room.localParticipant.setCameraEnabled(enabled);
      this.store().setLocalCameraEnabled(enabled);
      this.recomputeCameraTracks();
    } catch (error) {
      const detail = error as { name?: string; message?: string; constraint?: string };
      console.info(
        '[camera] setCameraEnabled failed',
        detail?.name,
        detail?.message,
        detail?.constraint,
      );
      this.deps.toast.error(
        getApiErrorText(
          error,
          enabled ? 'voice.camera.enableFailed' : 'voice.camera.disableFailed',
        ),
      );
    } finally {
      this.store().setCameraStarting(false);
    }
  }
}

function isParticipant(value: unknown): value is RoomParticipant {
  return (
    typeof value === 'object' &&
    value !== null &&
    'identity' in value &&
    'getTrackPublication' in value
  );
}

function isRemote(value: unknown): value is RemoteRoomParticipant {
  return isParticipant(value) && 'setVolume' in value;
}

function isPublication(value: unknown): value is TrackPublication {
  return typeof value === 'object' && value !== null && 'source' in value && 'kind' in value;
}

function toQuality(value: unknown): ConnectionQualityValue {
  return value === 'excellent' || value === 'good' || value === 'poor' || value === 'lost'
    ? value
    : 'unknown';
}
