// Loading a channel's history into the ChannelMessageStore: the opening load
// (a jump's context page or the newest page) and older pages. Every write is
// keyed by the channel of its request, so an answer that arrives after the
// user switched channel lands in its own channel's entry.
import { messageApi } from '../../core/api';
import type { ChannelMessagePage, MessageContext } from '../../core/api';
import { channelMessageStore, readStateStore } from '../../core/stores';
import type { ChannelMessage, ChannelReadState } from '../../core/types';
import { PAGE_SIZE } from './timelineRules';

/** The calls the timeline makes; the product uses `messageApi`. */
export interface TimelineApi {
  getMessages: (channelId: string, before: string | null) => Promise<ChannelMessagePage>;
  getMessageContext: (
    channelId: string,
    messageId: string,
  ) => Promise<MessageContext<ChannelMessage>>;
  updateReadState: (channelId: string, lastReadMessageId: string) => Promise<ChannelReadState>;
}

export const defaultTimelineApi: TimelineApi = {
  getMessages: (channelId, before) =>
    messageApi.getMessages(channelId, { before, limit: PAGE_SIZE }),
  getMessageContext: (channelId, messageId) => messageApi.getMessageContext(channelId, messageId),
  updateReadState: (channelId, lastReadMessageId) =>
    messageApi.updateReadState(channelId, lastReadMessageId),
};

export type ScrollMode = 'normal' | 'jump';

/** Scroll mode for a channel being opened: `jump` when the pending jump target is in it. */
export function scrollModeFor(channelId: string): ScrollMode {
  return channelMessageStore.getState().pendingJumpTarget?.channelId === channelId
    ? 'jump'
    : 'normal';
}

/** The opening steps of a channel's list; resolves when its first load ended. */
export async function openChannel(
  channelId: string,
  mode: ScrollMode,
  api: TimelineApi,
): Promise<void> {
  readStateStore.getState().clearCount(channelId);
  const store = channelMessageStore.getState();
  store.setLoading(channelId, true);
  store.setJumpLoading(mode === 'jump');
  try {
    const target = channelMessageStore.getState().pendingJumpTarget;
    if (mode === 'jump' && target) {
      try {
        const context = await api.getMessageContext(channelId, target.messageId);
        const messages = context.messages ?? [];
        const jump = channelMessageStore.getState();
        jump.setMessages(channelId, messages, !!context.hasOlder, messages[0]?.id ?? null);
        jump.clearPendingJumpTarget();
        jump.setHighlightedMessageId(context.messageId);
        return;
      } catch {
        const jump = channelMessageStore.getState();
        jump.clearPendingJumpTarget();
        jump.setHighlightedMessageId(null);
      }
    }
    try {
      const page = await api.getMessages(channelId, null);
      channelMessageStore
        .getState()
        .setMessages(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
    } catch {
      // A failed load keeps what the list held.
    }
  } finally {
    const done = channelMessageStore.getState();
    done.setLoading(channelId, false);
    if (mode === 'normal') done.setJumpLoading(false);
  }
}

/** Fetches the page before the oldest held message; false when nothing was asked. */
export async function loadOlder(channelId: string, api: TimelineApi): Promise<boolean> {
  const state = channelMessageStore.getState();
  const cursor = state.oldestId[channelId];
  if (state.loading[channelId] || !state.hasMore[channelId] || !cursor) return false;
  state.setLoading(channelId, true);
  try {
    const page = await api.getMessages(channelId, cursor);
    channelMessageStore
      .getState()
      .prependMessages(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
  } catch {
    // Silent; the next scroll to the top asks again.
  } finally {
    channelMessageStore.getState().setLoading(channelId, false);
  }
  return true;
}
