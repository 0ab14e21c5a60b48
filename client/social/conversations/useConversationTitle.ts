// The signed-in user's id and the title helpers bound to the text tables.
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import type { ConversationSummary } from '../../core/types';
import { conversationTitle } from './conversationView';

export function useCurrentUserId(): string | null {
  return useAuthStore((state) => state.user?.id ?? null);
}

/** The inbox's title of a conversation, with its fallbacks. */
export function useInboxTitle(): (summary: ConversationSummary) => string {
  const { t } = useI18n();
  const userId = useCurrentUserId();
  return (summary) =>
    conversationTitle(summary, userId) ??
    t(summary.type === 'direct' ? 'social.inbox.directFallback' : 'social.inbox.groupFallback');
}
