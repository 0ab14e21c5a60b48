// The search panel over the top right of the timeline: the author filter and
// the messages of the channel that the service finds, page by page. Choosing
// one jumps the timeline to it.
import { useMemo } from 'react';
import { useI18n } from '../../core/i18n';
import { channelMessageStore, useServerStore } from '../../core/stores';
import type { Member } from '../../core/types';
import type { SearchPanelProps } from '../timeline/chatExtensions';
import '@assets/styles/message-search.css';
import { authorOptions } from './authorOptions';
import type { SearchResult } from './searchAnswer';
import { CloseIcon, SearchIcon } from './searchIcons';
import { searchableQuery } from './searchState';
import type { SearchCall } from './searchStore';
import { resultTime } from './resultTime';
import { useMessageSearch } from './useMessageSearch';

const NO_MEMBERS: Member[] = [];

export interface MessageSearchPanelProps extends SearchPanelProps {
  /** The search call; `messageApi.search` unless given. */
  search?: SearchCall;
}

export function SearchPanel(props: MessageSearchPanelProps) {
  const { channelId, serverId, open, query, authorId, onAuthorChange, onClose, search } = props;
  const { t, locale } = useI18n();
  const state = useMessageSearch({ channelId, query, authorId }, search);
  const members = useServerStore((held) => held.members[serverId] ?? NO_MEMBERS);
  const authors = useMemo(() => authorOptions(members, locale), [members, locale]);

  if (!open) return null;

  const tooShort = searchableQuery(query) === null;
  // Until the store has taken new inputs (an effect after this render), what
  // it holds belongs to the old ones and must not show.
  const current =
    state.channelId === channelId && state.query === query && state.authorId === authorId;
  const loading = state.loading || !current;
  const results = current ? state.results : [];
  const countLine = tooShort
    ? t('chat.search.minChars')
    : results.length > 0
      ? t('chat.search.resultsCount', { count: results.length })
      : '';

  const choose = (result: SearchResult) => {
    channelMessageStore.getState().queueJumpTarget({
      channelId: result.message.channelId || channelId,
      messageId: result.message.id,
      source: 'reply',
    });
    onClose();
  };

  return (
    <aside className="search-panel" aria-label={t('chat.search.panelTitle')}>
      <header className="search-panel-header">
        <div className="search-panel-heading">
          <span className="search-panel-kicker">{t('chat.search.kicker')}</span>
          <h2 className="search-panel-title">{t('chat.search.panelTitle')}</h2>
          <p className="search-panel-count">{countLine}</p>
        </div>
        <button
          type="button"
          className="search-panel-close"
          aria-label={t('chat.search.closeAria')}
          title={t('chat.search.closeAria')}
          onClick={onClose}
        >
          <CloseIcon />
        </button>
      </header>
      <label className="search-panel-author">
        <span>{t('chat.search.authorFilter')}</span>
        <select
          value={authorId ?? ''}
          onChange={(event) => onAuthorChange(event.target.value || null)}
        >
          <option value="">{t('chat.search.allUsers')}</option>
          {authors.map((author) => (
            <option key={author.userId} value={author.userId}>
              {author.label}
            </option>
          ))}
        </select>
      </label>
      <div className="search-panel-body">
        {tooShort ? (
          <div className="search-panel-note">
            <SearchIcon size={28} />
            <p>{t('chat.search.ready')}</p>
          </div>
        ) : loading ? (
          <div className="search-panel-note">
            <p>{t('chat.search.loading')}</p>
          </div>
        ) : state.error !== null ? (
          <div className="search-panel-note is-error" role="alert">
            <strong>{t('chat.search.errorTitle')}</strong>
            <p>{state.error}</p>
          </div>
        ) : results.length === 0 ? (
          <div className="search-panel-note">
            <p>{t('chat.search.empty')}</p>
          </div>
        ) : (
          <>
            <ul className="search-results">
              {results.map((result) => (
                <li key={result.message.id}>
                  <button
                    type="button"
                    className="search-result"
                    data-result-id={result.message.id}
                    onClick={() => choose(result)}
                  >
                    <span className="search-result-meta">
                      <strong className="search-result-author">
                        {result.message.authorDisplayName}
                      </strong>
                      <span className="search-result-time">
                        {resultTime(result.message.createdAt, locale)}
                      </span>
                    </span>
                    <span className="search-result-excerpt">{result.excerpt}</span>
                  </button>
                </li>
              ))}
            </ul>
            {state.nextCursor !== null ? (
              <button
                type="button"
                className="search-panel-more"
                disabled={state.loadingMore}
                onClick={state.loadMore}
              >
                {state.loadingMore ? t('common.loading') : t('chat.search.loadMore')}
              </button>
            ) : null}
          </>
        )}
      </div>
    </aside>
  );
}
