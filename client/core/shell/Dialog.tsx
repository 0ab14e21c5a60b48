import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface DialogProps {
  className?: string;
  kicker?: string;
  title: string;
  body?: ReactNode;
  /** A press on the backdrop; omitted when the backdrop must not close. */
  onBackdrop?: () => void;
  onKeyDown?: (event: React.KeyboardEvent<HTMLDivElement>) => void;
  /** Escape pressed anywhere while this is the topmost dialog; omitted when Escape must not close. */
  onEscape?: () => void;
  children?: ReactNode;
}

/**
 * A modal card over a dimmed backdrop. The card takes the keyboard focus when
 * it opens (unless a field inside it already has it), so its key handler works
 * without a click into the card first; `onEscape` answers Escape wherever the
 * focus has gone (a button that turned disabled drops it to the page).
 */
export function Dialog({
  className,
  kicker,
  title,
  body,
  onBackdrop,
  onKeyDown,
  onEscape,
  children,
}: DialogProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const card = cardRef.current;
    if (card && !card.contains(document.activeElement)) card.focus({ preventScroll: true });
  }, []);
  useEffect(() => {
    if (!onEscape) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      // Only the dialog drawn last (the one on top) answers.
      const dialogs = document.querySelectorAll('.server-dialog');
      if (dialogs[dialogs.length - 1] !== cardRef.current) return;
      event.preventDefault();
      onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onEscape]);
  return createPortal(
    <div
      className="server-dialog-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop?.();
      }}
    >
      <div
        ref={cardRef}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className={['server-dialog', className].filter(Boolean).join(' ')}
        onKeyDown={onKeyDown}
      >
        <header className="server-dialog-header">
          {kicker && <span className="server-dialog-kicker">{kicker}</span>}
          <h2 className="server-dialog-title">{title}</h2>
          {body && <p className="server-dialog-body">{body}</p>}
        </header>
        {children}
      </div>
    </div>,
    document.body,
  );
}
