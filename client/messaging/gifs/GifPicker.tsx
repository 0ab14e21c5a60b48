// The GIF popover of the composer: trending pictures, or a search 300 ms after
// the last keystroke, a page at a time. Loads are numbered and only the latest
// one's answer is shown, so a slow early answer never replaces a newer one.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useDismiss } from '../composer/useDismiss';
import { sendGifMessage, type SendGifMessage } from './gifMessage';
import { GIF_PAGE_SIZE, gifLocale, type GifProvider, type GifResult } from './gifProvider';
import '@assets/styles/gifs.css';

export const GIF_SEARCH_DELAY_MS = 300;

export interface GifPickerProps {
  channelId: string;
  onClose: () => void;
  trackSending?: (work: () => Promise<void>) => Promise<void>;
  provider: GifProvider;
  send?: SendGifMessage;
}

interface LoadedPage {
  query: string;
  page: number;
  hasNext: boolean;
}

export function GifPicker({ channelId, onClose, trackSending, provider, send }: GifPickerProps) {
  const { t, locale } = useI18n();
  const ref = useRef<HTMLDivElement>(null);
  const [text, setText] = useState('');
  const [results, setResults] = useState<GifResult[]>([]);
  const [loaded, setLoaded] = useState<LoadedPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const loadNumber = useRef(0);
  /** The search text in effect; null until the first load. */
  const applied = useRef<string | null>(null);
  useDismiss(ref, true, onClose);

  const load = useCallback(
    async (wanted: string, page: number, append: boolean) => {
      loadNumber.current += 1;
      const number = loadNumber.current;
      setLoading(true);
      setFailed(false);
      const providerLocale = gifLocale(locale);
      try {
        const answer =
          wanted === ''
            ? await provider.trending(page, GIF_PAGE_SIZE, providerLocale)
            : await provider.search(wanted, page, GIF_PAGE_SIZE, providerLocale);
        if (number !== loadNumber.current) return;
        setResults((shown) => (append ? [...shown, ...answer.results] : answer.results));
        setLoaded({ query: wanted, page: answer.page, hasNext: answer.hasNext });
      } catch {
        if (number !== loadNumber.current) return;
        setFailed(true);
        if (!append) {
          setResults([]);
          setLoaded(null);
        }
      }
      setLoading(false);
    },
    [provider, locale],
  );

  // The typed text takes effect once typing pauses; trending shows at once on opening.
  useEffect(() => {
    const wanted = text.trim();
    const delay = applied.current === null ? 0 : GIF_SEARCH_DELAY_MS;
    const timer = setTimeout(() => {
      if (wanted === applied.current) return;
      applied.current = wanted;
      void load(wanted, 1, false);
    }, delay);
    return () => clearTimeout(timer);
  }, [text, load]);

  // Answers that arrive after the popover closed are dropped.
  useEffect(
    () => () => {
      loadNumber.current += 1;
    },
    [],
  );

  const pick = (gif: GifResult) => {
    onClose();
    const work = () => sendGifMessage(channelId, gif, send);
    void (trackSending ? trackSending(work) : work());
  };

  const status = failed
    ? t('chat.gif.loadFailed')
    : results.length === 0
      ? loading
        ? t('chat.gif.loading')
        : t('chat.gif.empty')
      : null;

  return (
    <div className="gif-picker" ref={ref} role="dialog" aria-label={t('chat.gif.title')}>
      <div className="gif-picker-search">
        <input
          className="gif-picker-input"
          value={text}
          placeholder={t('chat.gif.searchPlaceholder')}
          autoFocus
          onChange={(event) => setText(event.target.value)}
        />
        {text !== '' ? (
          <button
            type="button"
            className="gif-picker-clear"
            aria-label={t('chat.gif.clearSearch')}
            onClick={() => setText('')}
          >
            ×
          </button>
        ) : null}
      </div>
      <div className="gif-picker-body">
        {results.length > 0 ? (
          <div className="gif-picker-grid">
            {results.map((gif, index) => (
              <button
                key={`${gif.id}-${index}`}
                type="button"
                className="gif-picker-item"
                title={gif.title || undefined}
                onClick={() => pick(gif)}
              >
                <img
                  src={gif.previewUrl}
                  alt={gif.title || t('chat.gif.shortLabel')}
                  title={gif.title || undefined}
                  loading="lazy"
                  draggable={false}
                />
              </button>
            ))}
          </div>
        ) : null}
        {status ? <p className="gif-picker-status">{status}</p> : null}
        {loaded?.hasNext && !loading ? (
          <button
            type="button"
            className="gif-picker-more"
            onClick={() => void load(loaded.query, loaded.page + 1, true)}
          >
            {t('chat.gif.loadMore')}
          </button>
        ) : null}
      </div>
      <div className="gif-picker-attribution">{t('chat.gif.poweredBy')}</div>
    </div>
  );
}
