/** One person in a voice room as the views show it. */
export interface VoiceParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  isMuted: boolean;
  isSpeaking: boolean;
  isScreenSharing: boolean;
  screenShareLabel: string | null;
}

/** A participant as the REST API and the hub list it. */
export interface VoiceParticipantEntry {
  userId: string;
  displayName: string;
  avatarUrl?: string | null;
}

/** Server voice state: who sits in one voice channel. */
export interface VoiceChannelSnapshot {
  channelId: string;
  participants: VoiceParticipantEntry[];
}

/** A listed participant as held: not muted, not speaking, not sharing. */
export function toVoiceParticipant(entry: VoiceParticipantEntry): VoiceParticipant {
  return {
    userId: entry.userId,
    displayName: entry.displayName,
    avatarUrl: entry.avatarUrl ?? null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
  };
}
