// What the realtime module needs from the voice side: the session that the
// VoiceStore holds, its participant lists and a few voice service operations.
// Until the voice service is plugged in, every operation is a no-op that says so.
import type { VoiceSnapshotSink } from '../stores/serverSnapshot';
import type { VoiceParticipant } from '../types';

export type VoiceScope = 'channel' | 'conversation';

export interface VoiceSessionView {
  activeScope: VoiceScope | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
}

export interface VoiceProfilePatch {
  displayName?: string;
  avatarUrl?: string | null;
}

/** Also the sink of the server snapshot load, so the VoiceStore is wired once. */
export interface RealtimeVoice extends VoiceSnapshotSink {
  /** The current voice session (VoiceStore). */
  session: () => VoiceSessionView;
  upsertChannelParticipant: (channelId: string, participant: VoiceParticipant) => void;
  removeChannelParticipant: (channelId: string, userId: string) => void;
  upsertConversationParticipant: (conversationId: string, participant: VoiceParticipant) => void;
  removeConversationParticipant: (conversationId: string, userId: string) => void;
  /** Adds to the participants of the session's own room. */
  addParticipant: (participant: VoiceParticipant) => void;
  /** Removes from the participants of the session's own room. */
  removeParticipant: (userId: string) => void;
  updateUserProfile: (userId: string, patch: VoiceProfilePatch) => void;
  leaveVoiceChannel: () => Promise<void> | void;
  joinVoiceChannel: (channelId: string) => Promise<void> | void;
  syncServerVoiceMuteState: (serverId: string, isMuted: boolean) => Promise<void> | void;
  refreshConversationVoiceParticipants: (conversationId: string) => Promise<void> | void;
}

const reported = new Set<string>();

function notWired(operation: string): () => void {
  return () => {
    // Once per operation: voice events can arrive many times a second.
    if (reported.has(operation)) return;
    reported.add(operation);
    console.info(`[signalr] voice is not wired yet; "${operation}" ignored`);
  };
}

export function createUnwiredVoice(): RealtimeVoice {
  return {
    session: () => ({ activeScope: null, activeChannelId: null, activeConversationId: null }),
    setChannelParticipantsSnapshot: notWired('setChannelParticipantsSnapshot'),
    upsertChannelParticipant: notWired('upsertChannelParticipant'),
    removeChannelParticipant: notWired('removeChannelParticipant'),
    upsertConversationParticipant: notWired('upsertConversationParticipant'),
    removeConversationParticipant: notWired('removeConversationParticipant'),
    addParticipant: notWired('addParticipant'),
    removeParticipant: notWired('removeParticipant'),
    updateUserProfile: notWired('updateUserProfile'),
    leaveVoiceChannel: notWired('leaveVoiceChannel'),
    joinVoiceChannel: notWired('joinVoiceChannel'),
    syncServerVoiceMuteState: notWired('syncServerVoiceMuteState'),
    refreshConversationVoiceParticipants: notWired('refreshConversationVoiceParticipants'),
  };
}
