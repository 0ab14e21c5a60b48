import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import type { MenuPoint } from './menuPlacement';
import { useMenuPlacement } from './useMenuPlacement';

export interface PopupMenuProps {
  /** Where the menu was asked for (the pointer); the menu moves itself to stay inside the window. */
  position: MenuPoint;
  onClose: () => void;
  /** Also close on any scroll (the sidebar's menus). */
  closeOnScroll?: boolean;
  className?: string;
  label?: string;
  children: ReactNode;
}

/**
 * A context menu drawn over everything, kept inside the window. It closes on
 * a press outside it, Escape, a window resize or the window losing focus.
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
  const style = useMenuPlacement(ref, { point: position });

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
      style={style}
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

export interface SubmenuItemProps {
  label: string;
  open: boolean;
  onToggle: () => void;
  /** Class of the floating submenu. */
  submenuClassName?: string;
  children: ReactNode;
}

/**
 * An item that opens a submenu beside itself. The submenu floats over the
 * page (it never makes the parent menu taller) and stays inside the window.
 */
export function SubmenuItem({
  label,
  open,
  onToggle,
  submenuClassName,
  children,
}: SubmenuItemProps) {
  const anchor = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button
        ref={anchor}
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={open}
        className={`popup-menu-item has-submenu${open ? ' is-open' : ''}`}
        onClick={onToggle}
      >
        <span className="popup-menu-label">{label}</span>
      </button>
      {open && (
        <Submenu anchor={anchor} className={submenuClassName} label={label}>
          {children}
        </Submenu>
      )}
    </>
  );
}

function Submenu({
  anchor,
  className,
  label,
  children,
}: {
  anchor: RefObject<HTMLElement | null>;
  className?: string;
  label: string;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const style = useMenuPlacement(ref, { item: anchor });
  // Inside the parent's element, so a press on the submenu is a press inside the menu.
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className={['popup-submenu', className].filter(Boolean).join(' ')}
      style={style}
    >
      {children}
    </div>
  );
}
