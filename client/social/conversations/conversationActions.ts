// The conversation view's operations on the stores and the service: opening
// a conversation, older history, sending (creating the direct conversation
// on the first message to a new contact), adding people and renaming.
import { conversationApi } from '../../core/api/endpoints/conversation';
import { notificationApi } from '../../core/api/endpoints/notification';
import { getApiErrorText } from '../../core/api/errorText';
import { isApiError } from '../../core/api/errors';
import type { LinkPreview } from '../../core/types';
import { t } from '../../core/i18n';
import { shellNavigation } from '../../core/shell/navigation';
import { conversationStore, notificationStore, toast, workspaceStore } from '../../core/stores';
import { replaceWithFetched } from '../../core/stores/timeline';
import type { ConversationSummary, SocialContact } from '../../core/types';
import { conversationVoice } from './conversationVoice';

export interface ConversationActionDeps {
  api: Pick<
    typeof conversationApi,
    | 'getConversation'
    | 'getMessages'
    | 'createDirectConversation'
    | 'sendMessage'
    | 'addMembers'
    | 'updateConversation'
  >;
  markConversationAsRead: (conversationId: string) => Promise<unknown>;
  refreshFriendsOverview: () => Promise<unknown>;
  refreshVoiceParticipants: (conversationId: string) => Promise<void>;
}

function defaultDeps(): ConversationActionDeps {
  return {
    api: conversationApi,
    markConversationAsRead: (id) => notificationApi.markConversationAsRead(id),
    refreshFriendsOverview: () => shellNavigation.refreshFriendsOverview(),
    refreshVoiceParticipants: (id) => conversationVoice().refreshConversationVoiceParticipants(id),
  };
}

function storeAndSelect(summary: ConversationSummary): void {
  conversationStore.getState().upsertConversationSummary(summary);
  workspaceStore.getState().setSelectedConversationId(summary.id);
}

/** What the composer hands over on send. */
export interface OutgoingMessage {
  text: string;
  linkPreview: LinkPreview | null;
  suppressLinkPreview: boolean;
}

/** Where a send goes: the conversation on screen, or the contact of a new direct message. */
export interface SendTarget {
  conversationId: string | null;
  contact: SocialContact | null;
}

export type ConversationActions = ReturnType<typeof createConversationActions>;

export function createConversationActions(deps: () => ConversationActionDeps = defaultDeps) {
  /**
   * Loads the summary and the newest page. `isCurrent` tells whether the
   * conversation is still on screen; answers for one that is not are dropped.
   */
  const openConversation = async (
    conversationId: string,
    isCurrent: () => boolean,
  ): Promise<void> => {
    const { api, markConversationAsRead, refreshVoiceParticipants } = deps();
    const store = conversationStore.getState();
    store.setActiveConversation(conversationId);
    store.setLoading(conversationId, true);
    notificationStore.getState().markConversationNotificationsAsRead(conversationId);
    markConversationAsRead(conversationId).catch(() => undefined);
    const before = conversationStore.getState().messages[conversationId] ?? [];
    try {
      const [summary, page] = await Promise.all([
        api.getConversation(conversationId),
        api.getMessages(conversationId),
      ]);
      if (!isCurrent()) return;
      conversationStore.getState().upsertConversationSummary(summary);
      // Messages the hub delivered while the page was on its way are kept.
      const now = conversationStore.getState().messages[conversationId] ?? [];
      const merged = replaceWithFetched(before, now, {
        messages: page.messages,
        hasMore: page.hasMore,
        oldestId: page.oldestId ?? null,
      });
      const paging = merged.paging ?? { hasMore: page.hasMore, oldestId: page.oldestId ?? null };
      conversationStore
        .getState()
        .setMessages(conversationId, merged.messages, paging.hasMore, paging.oldestId);
      refreshVoiceParticipants(conversationId).catch(() => undefined);
    } catch (error) {
      if (isCurrent()) toast.error(t('social.conversationCenter.historyLoadFailed'));
      console.info('[social] conversation load failed', error);
    } finally {
      conversationStore.getState().setLoading(conversationId, false);
    }
  };

  /** Prepends the page before the oldest held message; true when a page was added. */
  const loadOlder = async (conversationId: string): Promise<boolean> => {
    const state = conversationStore.getState();
    const oldestId = state.oldestId[conversationId];
    if (state.loading[conversationId] || !state.hasMore[conversationId] || !oldestId) return false;
    state.setLoading(conversationId, true);
    try {
      const page = await deps().api.getMessages(conversationId, { before: oldestId });
      conversationStore
        .getState()
        .prependMessages(conversationId, page.messages, page.hasMore, page.oldestId ?? null);
      return true;
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.conversationCenter.olderMessagesLoadFailed'));
      return false;
    } finally {
      conversationStore.getState().setLoading(conversationId, false);
    }
  };

  /**
   * Sends one message. Returns null when it went out, else the text to put
   * back in the box. The caller clears the box before calling.
   */
  const send = async (target: SendTarget, message: OutgoingMessage): Promise<string | null> => {
    const { api, refreshFriendsOverview } = deps();
    const text = message.text.trim();
    if (text === '') return null;
    try {
      let conversationId = target.conversationId;
      if (conversationId === null) {
        const userId = target.contact?.userId;
        if (!userId) return text;
        const summary = await api.createDirectConversation(userId);
        storeAndSelect(summary);
        conversationId = summary.id;
        refreshFriendsOverview().catch(() => undefined);
      }
      const sent = await api.sendMessage(conversationId, {
        content: message.text,
        linkPreview: message.linkPreview,
        suppressLinkPreview: message.suppressLinkPreview,
      });
      conversationStore.getState().appendMessage(sent);
      return null;
    } catch (error) {
      // A block or a lost friendship shows at once in the social panel.
      if (isApiError(error) && error.status === 403)
        refreshFriendsOverview().catch(() => undefined);
      toast.error(getApiErrorText(error, 'chat.sendFailed'));
      return text;
    }
  };

  /** Adds people; the service may answer another conversation, which is then selected. */
  const addMembers = async (
    summary: ConversationSummary,
    userIds: string[],
    name: string,
  ): Promise<boolean> => {
    const trimmed = name.trim();
    try {
      const updated = await deps().api.addMembers(
        summary.id,
        userIds,
        trimmed === '' ? null : trimmed,
      );
      storeAndSelect(updated);
      toast.success(
        t(
          summary.type === 'direct'
            ? 'social.conversationCenter.directUpgradedToGroup'
            : 'social.conversationCenter.membersAdded',
        ),
      );
      return true;
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.addMembersFailed'));
      return false;
    }
  };

  const rename = async (conversationId: string, name: string): Promise<boolean> => {
    try {
      const updated = await deps().api.updateConversation(conversationId, name.trim());
      conversationStore.getState().upsertConversationSummary(updated);
      toast.success(t('social.conversationCenter.groupRenamed'));
      return true;
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.groupRenameFailed'));
      return false;
    }
  };

  return { openConversation, loadOlder, send, addMembers, rename };
}

export const conversationActions = createConversationActions();
