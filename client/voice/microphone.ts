// The microphone side of a voice session: acquisition with one retry, the
// published track (raw or through noise suppression), and the two
// single-flight loops that rebuild the pipeline and apply the enabled state
// (mute, deafen, server mute, right to speak, push-to-talk).
import type { VoiceActivationMode } from '../core/settings/settingsStore';
import type { SuppressionGraph } from './rnnoise/noiseSuppressionGraph';
import type { AudioCaptureConstraints, LocalRoomTrack, RoomClient } from './roomClient';
import type { VoiceStore } from './voiceStore';

export const MIC_RETRY_DELAY_MS = 150;

export interface MicrophoneSettings {
  micDeviceId: string | null;
  echoCancellationEnabled: boolean;
  autoGainControlEnabled: boolean;
  noiseSuppressionEnabled: boolean;
  voiceActivationMode: VoiceActivationMode;
}

export interface MicrophoneHost {
  currentRoom: () => RoomClient | null;
  store: () => VoiceStore;
  settings: () => MicrophoneSettings;
  /** The own member record in the session server says muted. */
  isServerMuted: () => boolean;
  graph: SuppressionGraph;
  /** Writes into the own participant entry. */
  updateOwnEntry: (patch: { isMuted?: boolean; isSpeaking?: boolean }) => void;
  ownIsSpeaking: () => boolean;
  delay: (ms: number) => Promise<void>;
}

function stopMedia(track: MediaStreamTrack | null | undefined): void {
  if (track && track.readyState !== 'ended') track.stop();
}

export class MicrophonePipeline {
  capture: LocalRoomTrack | null = null;
  published: LocalRoomTrack | null = null;
  processed: MediaStreamTrack | null = null;
  publishedPreference: boolean | null = null;
  private refreshPending = false;
  private refreshRunning: Promise<void> | null = null;
  private syncPending = false;
  private syncRunning: Promise<void> | null = null;
  applied: boolean | null = null;
  manualMute = false;
  pushToTalk = false;

  constructor(private readonly host: MicrophoneHost) {}

  /** The raw capture's media track, the source of the local speaking monitor. */
  get rawMedia(): MediaStreamTrack | null {
    return this.capture?.mediaStreamTrack ?? null;
  }

  desiredEnabled(): boolean {
    const state = this.host.store();
    if (state.isDeafened || this.manualMute || this.host.isServerMuted()) return false;
    if (this.host.settings().voiceActivationMode === 'push-to-talk') return this.pushToTalk;
    return true;
  }

  async acquire(room: RoomClient): Promise<LocalRoomTrack> {
    const settings = this.host.settings();
    const constraints: AudioCaptureConstraints = {
      autoGainControl: settings.autoGainControlEnabled,
      sampleRate: 48000,
      channelCount: 1,
      echoCancellation: settings.echoCancellationEnabled,
      noiseSuppression: false,
      voiceIsolation: false,
      ...(settings.micDeviceId ? { deviceId: settings.micDeviceId } : {}),
    };
    try {
      return await room.localParticipant.createAudioTrack(constraints);
    } catch {
      await this.host.delay(MIC_RETRY_DELAY_MS);
      return room.localParticipant.createAudioTrack(constraints);
    }
  }

  /** Builds the media track to publish: processed when suppression is on and works, else raw. */
  private async buildTrack(raw: MediaStreamTrack, enabled: boolean) {
    if (!enabled) return { media: raw, processed: null };
    const input = new MediaStream([raw]);
    const output = await this.host.graph.build(input, true);
    const processed = output === input ? null : (output.getAudioTracks()[0] ?? null);
    return { media: processed ?? raw, processed };
  }

  async publish(room: RoomClient): Promise<void> {
    const capture = this.capture;
    if (!capture || room !== this.host.currentRoom()) {
      this.refreshPending = true;
      return;
    }
    const preference = this.host.settings().noiseSuppressionEnabled;
    const noted = {
      published: this.published,
      processed: this.processed,
      preference: this.publishedPreference,
      media: this.published?.mediaStreamTrack ?? null,
    };
    const mutedInStore = this.host.store().isMuted;
    let built: { media: MediaStreamTrack; processed: MediaStreamTrack | null } | null = null;
    let swapped = false;
    try {
      built = await this.buildTrack(capture.mediaStreamTrack, preference);
      if (this.published) {
        await this.published.replaceTrack(built.media);
        swapped = true;
      } else {
        // Published as a bare media track so the capture track stays the raw one.
        const publication = await room.localParticipant.publishTrack(built.media, {
          dtx: true,
          name: 'microphone',
          source: 'microphone',
          stopMicTrackOnMute: true,
        });
        this.published = publication.track ?? null;
      }
      this.processed = built.processed;
      this.publishedPreference = preference;
      if (mutedInStore || !this.desiredEnabled()) {
        await room.localParticipant.setMicrophoneEnabled(false);
        this.applied = false;
      }
      const previous = noted.processed;
      if (
        previous &&
        previous !== built.processed &&
        previous !== capture.mediaStreamTrack &&
        previous !== this.published?.mediaStreamTrack
      ) {
        stopMedia(previous);
      }
      if (!built.processed) this.host.graph.teardown();
    } catch (error) {
      this.published = noted.published;
      this.processed = noted.processed;
      this.publishedPreference = noted.preference;
      if (built?.processed && built.processed !== noted.processed) stopMedia(built.processed);
      if (swapped && noted.published && noted.media) {
        try {
          await noted.published.replaceTrack(noted.media);
          if (mutedInStore) await room.localParticipant.setMicrophoneEnabled(false);
        } catch {
          // The repair is best effort; the original error is what counts.
        }
      }
      throw error;
    }
  }

  /** Rebuilds the published track when the suppression setting changed (single flight). */
  async refresh(): Promise<void> {
    const room = this.host.currentRoom();
    if (!room) return;
    if (!this.host.store().canPublishMicrophone) {
      this.refreshPending = false;
      return;
    }
    if (!this.capture || !this.published) {
      this.refreshPending = true;
      return;
    }
    const wanted = () => this.host.settings().noiseSuppressionEnabled;
    if (!this.refreshPending && this.publishedPreference === wanted()) return;
    if (this.refreshRunning) {
      this.refreshPending = true;
      return this.refreshRunning;
    }
    this.refreshRunning = (async () => {
      do {
        const current = this.host.currentRoom();
        if (!current) break;
        this.refreshPending = false;
        await this.publish(current);
      } while (this.refreshPending || this.publishedPreference !== wanted());
    })().finally(() => {
      this.refreshRunning = null;
    });
    return this.refreshRunning;
  }

  markRefreshPending(): void {
    this.refreshPending = true;
  }

  applyEnabled = async (room: RoomClient, desired: boolean): Promise<void> => {
    const store = this.host.store();
    if (!this.published) {
      this.applied = false;
      store.setMuted(true);
      this.host.updateOwnEntry({ isMuted: true, isSpeaking: false });
      return;
    }
    if (this.applied === desired) return;
    await room.localParticipant.setMicrophoneEnabled(desired);
    this.applied = desired;
    store.setMuted(!desired);
    this.host.updateOwnEntry({
      isMuted: !desired,
      isSpeaking: desired ? this.host.ownIsSpeaking() : false,
    });
  };

  /** Acquires and publishes what is missing; false when there is nothing published. */
  async recover(room: RoomClient): Promise<boolean> {
    if (!this.host.store().canPublishMicrophone || room !== this.host.currentRoom()) return false;
    try {
      if (!this.capture) this.capture = await this.acquire(room);
      if (!this.published) await this.publish(room);
    } catch (error) {
      console.info('[voice] microphone recovery failed', error);
      await this.teardown(room);
      return false;
    }
    return this.published !== null;
  }

  /** Re-applies the desired enabled state (single flight; callers wait for the loop). */
  async syncEnabled(): Promise<void> {
    if (!this.host.currentRoom()) return;
    this.syncPending = true;
    if (this.syncRunning) return this.syncRunning;
    this.syncRunning = (async () => {
      while (this.syncPending) {
        this.syncPending = false;
        const room = this.host.currentRoom();
        if (!room) break;
        await this.recover(room);
        await this.applyEnabled(room, this.desiredEnabled());
      }
    })().finally(() => {
      this.syncRunning = null;
    });
    return this.syncRunning;
  }

  /** Join step: acquire, publish, settle the pipeline and apply the enabled state. */
  async start(room: RoomClient): Promise<void> {
    this.capture = await this.acquire(room);
    await this.publish(room);
    await this.refresh();
    await this.syncEnabled();
  }

  async teardown(room?: RoomClient | null): Promise<void> {
    const { capture, published, processed } = this;
    this.capture = null;
    this.published = null;
    this.processed = null;
    this.publishedPreference = null;
    this.refreshPending = false;
    this.syncPending = false;
    this.applied = null;
    if (room && published) {
      try {
        await room.localParticipant.unpublishTrack(published);
      } catch {
        // Unpublishing a track of a closed room may fail; it is gone anyway.
      }
    }
    const publishedMedia = published?.mediaStreamTrack ?? null;
    if (published) {
      try {
        published.stop();
      } catch {
        // Already stopped.
      }
      stopMedia(publishedMedia);
    }
    if (processed && processed !== publishedMedia && processed !== capture?.mediaStreamTrack) {
      stopMedia(processed);
    }
    if (capture) {
      const media = capture.mediaStreamTrack;
      try {
        capture.stop();
      } catch {
        // Already stopped.
      }
      stopMedia(media);
    }
  }

  resetFlags(): void {
    this.manualMute = false;
    this.pushToTalk = false;
    this.syncPending = false;
    this.applied = null;
    const store = this.host.store();
    store.setManualMutePreference(false);
    store.setPushToTalkPressed(false);
  }
}
