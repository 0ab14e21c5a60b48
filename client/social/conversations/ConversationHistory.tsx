// The scrolling history of the conversation on screen. Every change of the
// conversation or of its message count scrolls to the bottom, except right
// after an older page was put in front, when the position is kept.
import { useLayoutEffect, useRef } from 'react';
import { useI18n } from '../../core/i18n';
import { useConversationStore } from '../../core/stores';
import type { ConversationMessage } from '../../core/types';
import { TypingIndicator } from '../../messaging/composer/TypingIndicator';
import { conversationActions } from './conversationActions';
import { ConversationMessageRow } from './ConversationMessageRow';

const LOAD_OLDER_AT_PX = 100;
const NO_MESSAGES: ConversationMessage[] = [];

export interface LeadBlock {
  avatar: React.ReactNode;
  title: string;
  line: string;
  body: string;
}

export interface ConversationHistoryProps {
  conversationId: string | null;
  currentUserId: string | null;
  lead: LeadBlock;
}

export function ConversationHistory({
  conversationId,
  currentUserId,
  lead,
}: ConversationHistoryProps) {
  const { t } = useI18n();
  const messages = useConversationStore((state) =>
    conversationId ? (state.messages[conversationId] ?? NO_MESSAGES) : NO_MESSAGES,
  );
  const loading = useConversationStore((state) =>
    conversationId ? (state.loading[conversationId] ?? false) : false,
  );
  const hasMore = useConversationStore((state) =>
    conversationId ? (state.hasMore[conversationId] ?? false) : false,
  );
  const scrollRef = useRef<HTMLDivElement>(null);
  // Scroll height saved before an older page was requested; null otherwise.
  const heightBeforeOlder = useRef<number | null>(null);

  useLayoutEffect(() => {
    const view = scrollRef.current;
    if (!view) return;
    const saved = heightBeforeOlder.current;
    if (saved !== null) {
      heightBeforeOlder.current = null;
      view.scrollTop = view.scrollHeight - saved;
      return;
    }
    const frame = requestAnimationFrame(() => {
      view.scrollTop = view.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  }, [conversationId, messages.length]);

  const loadOlder = () => {
    const view = scrollRef.current;
    if (!conversationId || !view) return;
    heightBeforeOlder.current = view.scrollHeight;
    void conversationActions.loadOlder(conversationId).then((added) => {
      if (!added) heightBeforeOlder.current = null;
    });
  };

  return (
    <div
      ref={scrollRef}
      className="conversation-history"
      onScroll={(event) => {
        if (event.currentTarget.scrollTop < LOAD_OLDER_AT_PX && hasMore && !loading) loadOlder();
      }}
    >
      {!loading && !hasMore && (
        <section className="conversation-lead">
          {lead.avatar}
          <h3 className="conversation-lead-title">{lead.title}</h3>
          <span className="conversation-lead-line">{lead.line}</span>
          <p className="social-note">{lead.body}</p>
        </section>
      )}
      {hasMore && (
        <button
          type="button"
          className="shell-button is-ghost conversation-load-more"
          disabled={loading}
          onClick={loadOlder}
        >
          {t(loading ? 'common.loading' : 'common.loadMore')}
        </button>
      )}
      {messages.map((message) => (
        <ConversationMessageRow
          key={message.id}
          message={message}
          isSelf={message.authorId === currentUserId}
        />
      ))}
      {conversationId && <TypingIndicator channelId={conversationId} />}
    </div>
  );
}
