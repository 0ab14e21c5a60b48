import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { MenuPoint } from './menuPlacement';

export interface PopupMenuProps {
  position: MenuPoint;
  onClose: () => void;
  /** Also close on any scroll (the sidebar's menus). */
  closeOnScroll?: boolean;
  className?: string;
  label?: string;
  children: ReactNode;
}

/**
 * A context menu drawn over everything. It closes on a press outside it,
 * Escape, a window resize or the window losing focus.
 */
export function PopupMenu({
  position,
  onClose,
  closeOnScroll = false,
  className,
  label,
  children,
}: PopupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const inside = (target: EventTarget | null) =>
      target instanceof Node && !!ref.current?.contains(target);
    const onPress = (event: Event) => {
      if (!inside(event.target)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onScroll = (event: Event) => {
      if (!inside(event.target)) onClose();
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onClose);
    window.addEventListener('blur', onClose);
    if (closeOnScroll) window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('blur', onClose);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [onClose, closeOnScroll]);

  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className={['popup-menu', className].filter(Boolean).join(' ')}
      style={{ left: position.left, top: position.top }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface MenuItemProps {
  label: string;
  onSelect: () => void;
  disabled?: boolean;
  danger?: boolean;
  className?: string;
  children?: ReactNode;
}

export function MenuItem({
  label,
  onSelect,
  disabled,
  danger,
  className,
  children,
}: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitem"
      className={['popup-menu-item', danger ? 'is-danger' : '', className ?? '']
        .filter(Boolean)
        .join(' ')}
      disabled={disabled}
      onClick={onSelect}
    >
      <span className="popup-menu-label">{label}</span>
      {children}
    </button>
  );
}
