import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useI18n } from '../i18n';
import { useAuthStore } from '../session/authStore';
import { useConversationStore, useServerStore } from '../stores';
import { useShellPageStore } from './pageStore';
import {
  buildQuickSwitcherEntries,
  searchQuickSwitcher,
  type QuickSwitcherEntry,
} from './quickSwitcher';

export interface QuickSwitcherProps {
  /** The shortcut works only while someone is signed in. */
  enabled: boolean;
  onOpenEntry: (entry: QuickSwitcherEntry) => void;
}

function iconOf(entry: QuickSwitcherEntry): string {
  if (entry.kind === 'server') return entry.name.trim().charAt(0).toUpperCase() || '#';
  if (entry.kind === 'channel') return entry.channelType === 'voice' ? '🔊' : '#';
  return '@';
}

function isToggleKey(event: globalThis.KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k';
}

/** Ctrl/Cmd+K: jump to any server, channel or conversation by name. */
export function QuickSwitcher({ enabled, onOpenEntry }: QuickSwitcherProps) {
  const { t } = useI18n();
  const open = useShellPageStore((state) => state.quickSwitcherOpen);
  const setOpen = useShellPageStore((state) => state.setQuickSwitcherOpen);
  const servers = useServerStore((state) => state.servers);
  const channels = useServerStore((state) => state.channels);
  const summaries = useConversationStore((state) => state.summaries);
  const currentUserId = useAuthStore((state) => state.user?.id ?? null);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const input = useRef<HTMLInputElement>(null);

  const entries = useMemo(
    () => buildQuickSwitcherEntries({ servers, channels, summaries, currentUserId }, t),
    [servers, channels, summaries, currentUserId, t],
  );
  const results = useMemo(() => searchQuickSwitcher(entries, query), [entries, query]);
  // When the results shrink below the highlight, the last row takes it.
  const active = Math.max(0, Math.min(highlight, results.length - 1));

  const close = () => {
    setOpen(false);
    setQuery('');
    setHighlight(0);
  };

  useEffect(() => {
    if (!enabled) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (isToggleKey(event)) {
        event.preventDefault();
        const next = !open;
        setOpen(next);
        if (!next) {
          setQuery('');
          setHighlight(0);
        }
      } else if (event.key === 'Escape' && open) {
        event.preventDefault();
        setOpen(false);
        setQuery('');
        setHighlight(0);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [enabled, open, setOpen]);

  useEffect(() => {
    if (!open) return undefined;
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open]);

  // Signing out closes the switcher.
  useEffect(() => {
    if (!enabled && open) setOpen(false);
  }, [enabled, open, setOpen]);

  if (!open || !enabled) return null;

  const choose = (entry: QuickSwitcherEntry | undefined) => {
    if (!entry) return;
    onOpenEntry(entry);
    close();
  };

  const onInputKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (results.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((active + step + results.length) % results.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      choose(results[active]);
    }
  };

  const kindLabel = (entry: QuickSwitcherEntry) => t(`quickSwitcher.kind.${entry.kind}`);
  const detailOf = (entry: QuickSwitcherEntry) =>
    entry.kind === 'channel' ? entry.serverName : entry.kind === 'conversation' ? entry.detail : '';

  return (
    <div
      className="quick-switcher-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div className="quick-switcher" role="dialog" aria-modal="true">
        <input
          ref={input}
          className="quick-switcher-input"
          value={query}
          placeholder={t('quickSwitcher.placeholder')}
          aria-label={t('quickSwitcher.placeholder')}
          onChange={(event) => {
            setQuery(event.target.value);
            setHighlight(0);
          }}
          onKeyDown={onInputKey}
        />
        <ul className="quick-switcher-results" role="listbox">
          {results.length === 0 ? (
            <li className="quick-switcher-empty">{t('quickSwitcher.empty')}</li>
          ) : (
            results.map((entry, index) => (
              <li
                key={`${entry.kind}:${entry.id}`}
                className={`quick-switcher-row${index === active ? ' is-active' : ''}`}
                role="option"
                aria-selected={index === active}
                onMouseMove={() => {
                  if (index !== active) setHighlight(index);
                }}
                onClick={() => choose(entry)}
              >
                <span className={`quick-switcher-icon is-${entry.kind}`} aria-hidden="true">
                  {entry.kind === 'server' && entry.iconUrl ? (
                    <img src={entry.iconUrl} alt="" />
                  ) : (
                    iconOf(entry)
                  )}
                </span>
                <span className="quick-switcher-name">{entry.name}</span>
                <span className="quick-switcher-detail">{detailOf(entry)}</span>
                <span className="quick-switcher-kind">{kindLabel(entry)}</span>
              </li>
            ))
          )}
        </ul>
        <footer className="quick-switcher-footer">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> {t('quickSwitcher.navigate')}
          </span>
          <span>
            <kbd>Enter</kbd> {t('quickSwitcher.open')}
          </span>
          <span>
            <kbd>Esc</kbd> {t('quickSwitcher.close')}
          </span>
        </footer>
      </div>
    </div>
  );
}
