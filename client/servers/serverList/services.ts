// What the server views take from modules that are not part of them: the
// voice session (who sits in which voice channel), the server settings
// window and the member popout. Each starts as an empty stand-in — no voice
// members, nothing opens — and start-up code plugs the real ones in with
// `configureServerViews`.
import { useSyncExternalStore } from 'react';
import type { VoiceParticipant } from '../../core/types';

/** The voice state the sidebar draws under voice channels. */
export interface ServerVoiceView {
  /** The voice channel the user's session sits in, or null. */
  sessionChannelId: string | null;
  /** The participants of the user's own session. */
  participants: VoiceParticipant[];
  /** Who sits in each voice channel, as the service reports it. */
  channelParticipants: Record<string, VoiceParticipant[]>;
  /** The user hears nothing. */
  isDeafened: boolean;
  /** The member whose screen share the centre view shows, or null. */
  viewedScreenShareUserId: string | null;
}

export interface ServerViewsVoice {
  subscribe: (listener: () => void) => () => void;
  /** Must return the same object until something changed. */
  getView: () => ServerVoiceView;
  /** Opens a member's screen share in the centre view, or closes it when it is the one shown. */
  toggleScreenShare: (userId: string) => void;
}

export interface ServerViewsServices {
  voice: ServerViewsVoice;
  /** Opens the server settings window on a server. */
  openServerSettings: (serverId: string) => void;
  /** Opens the member popout of a server member. */
  openMemberPopout: (serverId: string, userId: string, anchor: DOMRect | null) => void;
  /** Puts text on the clipboard. */
  copyText: (text: string) => Promise<void>;
}

const EMPTY_VIEW: ServerVoiceView = Object.freeze({
  sessionChannelId: null,
  participants: [],
  channelParticipants: {},
  isDeafened: false,
  viewedScreenShareUserId: null,
});

const reported = new Set<string>();

function notWired(what: string): void {
  if (reported.has(what)) return;
  reported.add(what);
  console.info(`[servers] ${what} not wired yet`);
}

function defaultServices(): ServerViewsServices {
  return {
    voice: {
      subscribe: () => () => undefined,
      getView: () => EMPTY_VIEW,
      toggleScreenShare: () => notWired('screen share view'),
    },
    openServerSettings: () => notWired('server settings window'),
    openMemberPopout: () => notWired('member popout'),
    copyText: (text) => navigator.clipboard.writeText(text),
  };
}

let services: ServerViewsServices = defaultServices();
const listeners = new Set<() => void>();

/** Plugs in the outside parts; those not given keep their current value. */
export function configureServerViews(overrides: Partial<ServerViewsServices>): void {
  services = { ...services, ...overrides };
  listeners.forEach((listener) => listener());
}

/** Back to the stand-ins (tests). */
export function resetServerViews(): void {
  services = defaultServices();
  listeners.forEach((listener) => listener());
}

export function serverViewServices(): ServerViewsServices {
  return services;
}

function subscribeServices(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The voice view, re-rendering on its changes and on a new voice service. */
export function useServerVoiceView(): ServerVoiceView {
  const voice = useSyncExternalStore(subscribeServices, () => services.voice);
  return useSyncExternalStore(voice.subscribe, voice.getView);
}
