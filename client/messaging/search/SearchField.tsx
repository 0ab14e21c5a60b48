// The search field of the channel header. Typing opens the search panel; the
// clear button empties the field and the author filter alike.
import { useI18n } from '../../core/i18n';
import type { SearchFieldProps } from '../timeline/chatExtensions';
import '@assets/styles/message-search.css';
import { CloseIcon, SearchIcon } from './searchIcons';

export function SearchField({ query, onQueryChange, onClear }: SearchFieldProps) {
  const { t } = useI18n();
  const placeholder = t('chat.search.placeholder');
  return (
    <div className="search-field">
      <SearchIcon />
      <input
        className="search-field-input"
        type="text"
        value={query}
        placeholder={placeholder}
        aria-label={placeholder}
        title={placeholder}
        spellCheck={false}
        onChange={(event) => onQueryChange(event.target.value)}
      />
      {query.trim() !== '' ? (
        <button
          type="button"
          className="search-field-clear"
          aria-label={t('chat.search.clear')}
          title={t('chat.search.clear')}
          onClick={onClear}
        >
          <CloseIcon />
        </button>
      ) : null}
    </div>
  );
}
