// The left column of the social workspace: every conversation, newest first,
// with a type filter and a search over titles and last messages.
import { useMemo, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { sortConversations } from '../../core/shell/conversations';
import {
  useConversationStore,
  useNotificationStore,
  useWorkspaceStore,
  workspaceStore,
} from '../../core/stores';
import type { ConversationSummary } from '../../core/types';
import { Avatar } from '../friends/PersonParts';
import { conversationVoice } from './conversationVoice';
import {
  filterConversations,
  previewOf,
  shortStamp,
  withHeldLastMessage,
  type InboxFilter,
} from './conversationView';
import { useInboxTitle } from './useConversationTitle';
import '@assets/styles/conversations.css';

const FILTERS: { value: InboxFilter; key: string }[] = [
  { value: 'all', key: 'social.inbox.filter.all' },
  { value: 'direct', key: 'social.inbox.filter.direct' },
  { value: 'group', key: 'social.inbox.filter.group' },
];

function useUnreadByConversation(): Map<string, number> {
  const notifications = useNotificationStore((state) => state.notifications);
  return useMemo(() => {
    const counts = new Map<string, number>();
    for (const item of notifications) {
      if (item.isRead || !item.conversationId) continue;
      counts.set(item.conversationId, (counts.get(item.conversationId) ?? 0) + 1);
    }
    return counts;
  }, [notifications]);
}

function DirectContactEntry() {
  const { t } = useI18n();
  const contact = useWorkspaceStore((state) => state.selectedDirectContact);
  const selectedId = useWorkspaceStore((state) => state.selectedConversationId);
  if (!contact || selectedId) return null;
  return (
    <div className="conversation-inbox-item is-selected is-contact" data-user-id={contact.userId}>
      <Avatar name={contact.displayName} avatarUrl={contact.avatarUrl} />
      <div className="conversation-inbox-body">
        <strong className="conversation-inbox-title">{contact.displayName}</strong>
        <span className="conversation-inbox-line">{t('social.inbox.newDirectMessage')}</span>
        <span className="conversation-inbox-preview">{contact.sharedServerLabel}</span>
      </div>
    </div>
  );
}

interface ItemProps {
  summary: ConversationSummary;
  title: string;
  selected: boolean;
  inVoice: number;
  unread: number;
}

function InboxItem({ summary, title, selected, inVoice, unread }: ItemProps) {
  const { t } = useI18n();
  const group = summary.type === 'group';
  const last = summary.lastMessage;
  return (
    <button
      type="button"
      className={`conversation-inbox-item${selected ? ' is-selected' : ''}`}
      data-conversation-id={summary.id}
      aria-current={selected ? 'true' : undefined}
      onClick={() => workspaceStore.getState().setSelectedConversationId(summary.id)}
    >
      <span className="social-avatar" aria-hidden="true">
        {group ? 'GR' : (Array.from(title)[0] ?? '?').toLocaleUpperCase()}
      </span>
      <span className="conversation-inbox-body">
        <span className="conversation-inbox-top">
          <strong className="conversation-inbox-title">{title}</strong>
          <span className="conversation-inbox-time">
            {shortStamp(summary.lastMessageAt ?? summary.updatedAt)}
          </span>
        </span>
        <span className="conversation-inbox-line">
          {t(group ? 'social.inbox.groupLabel' : 'social.inbox.directLabel')}
          {inVoice > 0 && (
            <span className="conversation-chip">
              {t('social.inbox.inVoiceCount', { count: inVoice })}
            </span>
          )}
          {unread > 0 && <span className="conversation-unread-badge">{unread}</span>}
        </span>
        <span className="conversation-inbox-preview">
          {last ? previewOf(last) : t('social.inbox.noMessages')}
        </span>
      </span>
    </button>
  );
}

export function ConversationInbox() {
  const { t } = useI18n();
  const summaries = useConversationStore((state) => state.summaries);
  const messages = useConversationStore((state) => state.messages);
  const selectedId = useWorkspaceStore((state) => state.selectedConversationId);
  const voiceCounts = conversationVoice().useParticipantCounts();
  const unread = useUnreadByConversation();
  const titleOf = useInboxTitle();
  const [filter, setFilter] = useState<InboxFilter>('all');
  const [query, setQuery] = useState('');

  const sorted = useMemo(
    () =>
      sortConversations(
        Object.values(summaries).map((summary) =>
          withHeldLastMessage(summary, messages[summary.id]),
        ),
      ),
    [summaries, messages],
  );
  const shown = filterConversations(sorted, filter, query, titleOf);
  const activeCount = sorted.filter((summary) => (voiceCounts[summary.id] ?? 0) > 0).length;

  return (
    <div className="conversation-inbox">
      <header className="conversation-inbox-header">
        <span className="shell-kicker">{t('social.inbox.kicker')}</span>
        <h2 className="conversation-inbox-heading">{t('social.inbox.title')}</h2>
        <p className="social-note">
          {sorted.length === 0
            ? t('social.inbox.emptySubtitle')
            : t('social.inbox.subtitle', { count: sorted.length, activeCount })}
        </p>
      </header>
      <input
        type="search"
        className="conversation-inbox-search"
        placeholder={t('social.inbox.searchPlaceholder')}
        aria-label={t('social.inbox.searchAria')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="conversation-inbox-filters" role="group">
        {FILTERS.map((entry) => (
          <button
            key={entry.value}
            type="button"
            className={`conversation-filter${filter === entry.value ? ' is-active' : ''}`}
            aria-pressed={filter === entry.value}
            onClick={() => setFilter(entry.value)}
          >
            {t(entry.key)}
          </button>
        ))}
      </div>
      <div className="conversation-inbox-list">
        <DirectContactEntry />
        {shown.map((summary) => (
          <InboxItem
            key={summary.id}
            summary={summary}
            title={titleOf(summary)}
            selected={summary.id === selectedId}
            inVoice={voiceCounts[summary.id] ?? 0}
            unread={unread.get(summary.id) ?? 0}
          />
        ))}
        {shown.length === 0 && (
          <section className="shell-placeholder">
            <span className="shell-placeholder-mark" aria-hidden="true">
              NS
            </span>
            <h3 className="shell-placeholder-title">
              {t(
                sorted.length > 0
                  ? 'social.inbox.noResultsTitle'
                  : 'social.inbox.noConversationsTitle',
              )}
            </h3>
            <p className="shell-placeholder-body">
              {t(
                sorted.length > 0
                  ? 'social.inbox.noResultsBody'
                  : 'social.inbox.noConversationsBody',
              )}
            </p>
          </section>
        )}
      </div>
    </div>
  );
}
