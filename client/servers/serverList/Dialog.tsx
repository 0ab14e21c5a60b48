import { type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface DialogProps {
  className?: string;
  kicker?: string;
  title: string;
  body?: ReactNode;
  /** A press on the backdrop; omitted when the backdrop must not close. */
  onBackdrop?: () => void;
  onKeyDown?: (event: React.KeyboardEvent<HTMLDivElement>) => void;
  children?: ReactNode;
}

/** A modal card over a dimmed backdrop. */
export function Dialog({
  className,
  kicker,
  title,
  body,
  onBackdrop,
  onKeyDown,
  children,
}: DialogProps) {
  return createPortal(
    <div
      className="server-dialog-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop?.();
      }}
    >
      <div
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
