// The reaction picker: the quick emoji and, where the scope has them, the
// custom emoji the user may use. It floats over the page next to its bar.
import { useEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../core/i18n';
import { QUICK_EMOJI_SET } from '../composer/quickEmoji';
import { loadableAddress } from '../content/safeAddress';
import { placePopover } from './popoverPlacement';
import { unicodeEmoji, type PickedEmoji } from './reactionList';
import type { CustomEmojiList, OfferedEmoji } from './useCustomEmojis';
import { useDismissPress } from './useDismissPress';
import '@assets/styles/reactions.css';

export interface ReactionPickerProps {
  /** The element the picker opens next to. */
  anchorRef: RefObject<HTMLElement | null>;
  /** Presses here do not count as outside (the button that toggles the picker). */
  toggleRef?: RefObject<HTMLElement | null>;
  /** Null when the scope has no custom emoji source. */
  customEmojis: CustomEmojiList | null;
  onPick: (emoji: PickedEmoji) => void;
  onClose: () => void;
}

/** The tooltip of a custom emoji: its name, and an external one's server. */
export function customEmojiTitle(emoji: OfferedEmoji): string {
  return emoji.isExternal && emoji.sourceServerName
    ? `${emoji.name} • ${emoji.sourceServerName}`
    : emoji.name;
}

function usePlacement(
  anchorRef: RefObject<HTMLElement | null>,
  popoverRef: RefObject<HTMLElement | null>,
): CSSProperties {
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden' });
  // After the whole commit, so that the anchor's ref is in place even when
  // the bar and its picker appear together; hidden until then.
  useEffect(() => {
    const place = () => {
      const anchor = anchorRef.current;
      const popover = popoverRef.current;
      if (!anchor || !popover) return;
      const { top, left } = placePopover(
        anchor.getBoundingClientRect(),
        { width: popover.offsetWidth, height: popover.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      setStyle({ top, left });
    };
    place();
    // The timeline scrolls under an open picker; it follows its message.
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [anchorRef, popoverRef]);
  return style;
}

export function ReactionPicker({
  anchorRef,
  toggleRef,
  customEmojis,
  onPick,
  onClose,
}: ReactionPickerProps) {
  const { t } = useI18n();
  const ref = useRef<HTMLDivElement>(null);
  useDismissPress(ref, toggleRef, onClose);
  const style = usePlacement(anchorRef, ref);
  const title = t('chat.reactionPicker.title');

  return createPortal(
    <div
      ref={ref}
      className="reaction-picker-popover"
      role="dialog"
      aria-label={title}
      style={style}
    >
      <header className="reaction-picker-header">
        <div>
          <h3 className="reaction-picker-title">{title}</h3>
          <p className="reaction-picker-subtitle">{t('chat.reactionPicker.subtitle')}</p>
        </div>
        <button
          type="button"
          className="reaction-picker-close"
          aria-label={t('common.close')}
          title={t('common.close')}
          onClick={onClose}
        >
          ×
        </button>
      </header>
      <section className="reaction-picker-section">
        <h4 className="reaction-picker-section-title">{t('chat.reactionPicker.unicodeTitle')}</h4>
        <div className="reaction-picker-grid" aria-label={t('chat.reactionPicker.unicodeAria')}>
          {QUICK_EMOJI_SET.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className="reaction-picker-emoji"
              aria-label={t('chat.reactionPicker.pickEmoji', { emoji })}
              onClick={() => onPick(unicodeEmoji(emoji))}
            >
              {emoji}
            </button>
          ))}
        </div>
      </section>
      {customEmojis ? (
        <section className="reaction-picker-section">
          <h4 className="reaction-picker-section-title">{t('chat.reactionPicker.customTitle')}</h4>
          {customEmojis.status !== 'ready' ? (
            <p className="reaction-picker-note">{t('chat.reactionPicker.loading')}</p>
          ) : customEmojis.emojis.length === 0 ? (
            <p className="reaction-picker-note">{t('chat.reactionPicker.empty')}</p>
          ) : (
            <div
              className="reaction-picker-custom"
              aria-label={t('chat.reactionPicker.customAria')}
            >
              {customEmojis.emojis.map((emoji) => (
                <button
                  key={emoji.id}
                  type="button"
                  className="reaction-picker-custom-item"
                  title={customEmojiTitle(emoji)}
                  aria-label={t('chat.reactionPicker.pickEmoji', { emoji: emoji.name })}
                  onClick={() => onPick({ kind: 'custom', customEmoji: emoji })}
                >
                  <img src={loadableAddress(emoji.imageUrl)} alt="" draggable={false} />
                  <span className="reaction-picker-custom-name">{emoji.name}</span>
                  {emoji.isExternal && emoji.sourceServerName ? (
                    <span className="reaction-picker-custom-source">{emoji.sourceServerName}</span>
                  ) : null}
                </button>
              ))}
            </div>
          )}
        </section>
      ) : null}
    </div>,
    document.body,
  );
}
