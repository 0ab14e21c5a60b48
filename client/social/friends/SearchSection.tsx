// "Find user": the search field and the result cards with the actions that
// the relationship allows.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { useI18n } from '../../core/i18n';
import { useShellNavigation } from '../../core/shell/regions';
import { friendsStore, useFriendsStore } from '../../core/stores';
import type { UserSearchResult } from '../../core/types';
import { actionKey, useFriendActionStore, type FriendActions } from './friendActions';
import { Avatar, PresenceText, SectionHeading } from './PersonParts';
import { AcceptReject, WithdrawButton } from './RequestButtons';
import { searchableQuery, userSearch } from './userSearch';

function ResultActions({ result, actions }: { result: UserSearchResult; actions: FriendActions }) {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const busyKey = useFriendActionStore((state) => state.busyKey);
  const hasConversation = useFriendsStore((state) =>
    state.friends.some(
      (friend) => friend.userId === result.userId && !!friend.directConversationId,
    ),
  );
  const { friendshipId } = result;

  switch (result.relationshipState) {
    case 'friends':
      return (
        <button
          type="button"
          className="shell-button"
          onClick={() => navigation.openDirectMessage(result)}
        >
          {t(hasConversation ? 'social.actions.open' : 'social.actions.startMessage')}
        </button>
      );
    case 'blocked':
      return <span className="social-chip is-blocked">{t('social.state.blocked')}</span>;
    case 'none':
    case 'rejected': {
      const busy = busyKey === actionKey('send', result.userId);
      return (
        <button
          type="button"
          className="shell-button"
          disabled={busy}
          onClick={() => void actions.sendRequest(result.userId)}
        >
          {t(busy ? 'social.actions.sendingRequest' : 'social.actions.sendRequest')}
        </button>
      );
    }
    case 'incoming':
      return friendshipId ? (
        <AcceptReject
          friendshipId={friendshipId}
          userId={result.userId}
          actions={actions}
          busyKey={busyKey}
        />
      ) : null;
    case 'outgoing':
      return friendshipId ? (
        <WithdrawButton friendshipId={friendshipId} actions={actions} busyKey={busyKey} />
      ) : null;
    default:
      return null;
  }
}

function ResultCard({ result, actions }: { result: UserSearchResult; actions: FriendActions }) {
  return (
    <li className="social-card social-search-result" data-user-id={result.userId}>
      <Avatar name={result.displayName} avatarUrl={result.avatarUrl} />
      <div className="social-card-text">
        <strong className="social-card-name">{result.displayName}</strong>
        <span className="social-card-handle">@{result.username}</span>
        <PresenceText status={result.status} />
      </div>
      <div className="social-card-actions">
        <ResultActions result={result} actions={actions} />
      </div>
    </li>
  );
}

function SearchStatus({ text }: { text: string }) {
  return (
    <p className="social-search-status" role="status">
      {text}
    </p>
  );
}

export function SearchSection({ actions }: { actions: FriendActions }) {
  const { t } = useI18n();
  const text = useFriendsStore((state) => state.searchQuery);
  const results = useFriendsStore((state) => state.searchResults);
  const loading = useFriendsStore((state) => state.searchLoading);

  // Every change of the text, and every time the panel shows, searches anew.
  useEffect(() => {
    userSearch.queryChanged();
  }, [text]);
  useEffect(() => () => userSearch.cancel(), []);

  const answeredQuery = useStore(userSearch.answered, (state) => state.query);
  const query = searchableQuery(text);
  // Until the answer for this very text is in, an empty list means "not yet".
  const waiting = loading || (answeredQuery !== query && results.length === 0);
  return (
    <section className="social-section social-find-user">
      <SectionHeading
        kicker={t('social.conversationPanel.findUserKicker')}
        title={t('social.conversationPanel.findUserTitle')}
      />
      <input
        className="social-search-input"
        type="search"
        value={text}
        placeholder={t('social.search.placeholder')}
        aria-label={t('social.search.aria')}
        onChange={(event) => friendsStore.getState().setSearchQuery(event.target.value)}
      />
      {query === null ? (
        <SearchStatus text={t('social.search.minChars')} />
      ) : waiting ? (
        <SearchStatus text={t('social.search.loading')} />
      ) : results.length === 0 ? (
        <SearchStatus text={t('social.search.noResults')} />
      ) : (
        <ul className="social-card-list">
          {results.map((result) => (
            <ResultCard key={result.userId} result={result} actions={actions} />
          ))}
        </ul>
      )}
    </section>
  );
}
