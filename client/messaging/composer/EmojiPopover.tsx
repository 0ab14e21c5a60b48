import { useRef, type RefObject } from 'react';
import { QUICK_EMOJI_SET } from './quickEmoji';
import { useDismiss } from './useDismiss';

export interface EmojiPopoverProps {
  onPick: (emoji: string) => void;
  onClose: () => void;
  /** The button that toggles the popover. */
  toggleRef?: RefObject<HTMLElement | null>;
}

/** A grid of the quick emoji; closes on a press outside it or on Escape. */
export function EmojiPopover({ onPick, onClose, toggleRef }: EmojiPopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, true, onClose, toggleRef);
  return (
    <div className="composer-emoji-popover" ref={ref} role="dialog">
      {QUICK_EMOJI_SET.map((emoji) => (
        <button
          key={emoji}
          type="button"
          className="composer-emoji-item"
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onPick(emoji)}
        >
          {emoji}
        </button>
      ))}
    </div>
  );
}
