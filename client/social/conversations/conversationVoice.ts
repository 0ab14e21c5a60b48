// What the conversation view needs from the voice service: the session, the
// participants of each conversation's room and the four call operations.
// The voice service plugs itself in with `configureConversationVoice`; until
// then the participants come from the REST list, ringing goes through the
// REST call and joining goes through the shell's voice hook.
import { createStore } from 'zustand/vanilla';
import { conversationApi } from '../../core/api/endpoints/conversation';
import { reportNotWired, shellServices } from '../../core/shell/services';
import { bindHook } from '../../core/stores/bindHook';
import { toVoiceParticipant, type VoiceParticipant } from '../../core/types';

export interface ConversationVoiceSession {
  activeScope: 'channel' | 'conversation' | null;
  activeConversationId: string | null;
  /** A media connection is being made. */
  connecting: boolean;
}

export interface ConversationVoice {
  /** React hook: the voice session as it changes. */
  useSession: () => ConversationVoiceSession;
  /** React hook: who is in the conversation's room. */
  useParticipants: (conversationId: string | null) => VoiceParticipant[];
  /** React hook: conversation id → participant count, for the inbox. */
  useParticipantCounts: () => Record<string, number>;
  joinConversationVoice: (conversationId: string) => Promise<void>;
  leaveConversationVoice: () => Promise<void>;
  pingConversationVoice: (conversationId: string) => Promise<void>;
  refreshConversationVoiceParticipants: (conversationId: string) => Promise<void>;
}

const NOBODY: VoiceParticipant[] = [];
const IDLE: ConversationVoiceSession = {
  activeScope: null,
  activeConversationId: null,
  connecting: false,
};

interface HeldParticipants {
  byConversation: Record<string, VoiceParticipant[]>;
}

const held = createStore<HeldParticipants>()(() => ({ byConversation: {} }));
const useHeld = bindHook(held);

function countsOf(byConversation: Record<string, VoiceParticipant[]>): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const [id, list] of Object.entries(byConversation)) counts[id] = list.length;
  return counts;
}

let lastCounts: { source: Record<string, VoiceParticipant[]>; counts: Record<string, number> } = {
  source: {},
  counts: {},
};

function restOnlyVoice(): ConversationVoice {
  return {
    useSession: () => IDLE,
    useParticipants: (conversationId) =>
      useHeld((state) => (conversationId ? state.byConversation[conversationId] : null) ?? NOBODY),
    useParticipantCounts: () =>
      useHeld((state) => {
        if (lastCounts.source !== state.byConversation) {
          lastCounts = { source: state.byConversation, counts: countsOf(state.byConversation) };
        }
        return lastCounts.counts;
      }),
    joinConversationVoice: async (conversationId) => {
      await shellServices().voice.joinConversationVoice(conversationId);
    },
    leaveConversationVoice: () => {
      reportNotWired('conversation voice leave');
      return Promise.resolve();
    },
    pingConversationVoice: async (conversationId) => {
      await conversationApi.pingVoice(conversationId);
    },
    refreshConversationVoiceParticipants: async (conversationId) => {
      const entries = await conversationApi.getVoiceParticipants(conversationId);
      const list = (entries ?? []).map(toVoiceParticipant);
      held.setState((state) => ({
        byConversation: { ...state.byConversation, [conversationId]: list },
      }));
    },
  };
}

/** The parts of the voice store that the conversation view reads. */
export interface VoiceStateSource {
  activeScope: 'channel' | 'conversation' | null;
  activeConversationId: string | null;
  connecting: boolean;
  conversationParticipants: Record<string, VoiceParticipant[]>;
}

export type VoiceStateHook = <T>(select: (state: VoiceStateSource) => T) => T;

export type ConversationVoiceService = Pick<
  ConversationVoice,
  | 'joinConversationVoice'
  | 'leaveConversationVoice'
  | 'pingConversationVoice'
  | 'refreshConversationVoiceParticipants'
>;

/** The interface over the voice service and its store, for the voice module to plug in. */
export function conversationVoiceOver(
  useVoiceState: VoiceStateHook,
  service: ConversationVoiceService,
): ConversationVoice {
  let counted: {
    source: Record<string, VoiceParticipant[]> | null;
    counts: Record<string, number>;
  } = { source: null, counts: {} };
  return {
    useSession: () => {
      const activeScope = useVoiceState((state) => state.activeScope);
      const activeConversationId = useVoiceState((state) => state.activeConversationId);
      const connecting = useVoiceState((state) => state.connecting);
      return { activeScope, activeConversationId, connecting };
    },
    useParticipants: (conversationId) =>
      useVoiceState(
        (state) =>
          (conversationId ? state.conversationParticipants[conversationId] : null) ?? NOBODY,
      ),
    useParticipantCounts: () =>
      useVoiceState((state) => {
        if (counted.source !== state.conversationParticipants) {
          const source = state.conversationParticipants;
          counted = { source, counts: countsOf(source) };
        }
        return counted.counts;
      }),
    joinConversationVoice: (id) => service.joinConversationVoice(id),
    leaveConversationVoice: () => service.leaveConversationVoice(),
    pingConversationVoice: (id) => service.pingConversationVoice(id),
    refreshConversationVoiceParticipants: (id) => service.refreshConversationVoiceParticipants(id),
  };
}

let voice: ConversationVoice = restOnlyVoice();

/** Plugs in the voice service; call before the first render. */
export function configureConversationVoice(overrides: Partial<ConversationVoice>): void {
  voice = { ...voice, ...overrides };
}

/** Back to the REST-only default (tests). */
export function resetConversationVoice(): void {
  held.setState({ byConversation: {} });
  voice = restOnlyVoice();
}

export function conversationVoice(): ConversationVoice {
  return voice;
}
