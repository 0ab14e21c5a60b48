// A one-level menu at the pointer, kept inside the window like every other
// menu. It closes on any press outside it, on Escape and on scrolling anywhere.
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { useMenuPlacement } from '../../servers/serverList/useMenuPlacement';

export interface ContextMenuItem {
  label: string;
  onSelect: () => void;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly ContextMenuItem[];
  onClose: () => void;
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const style = useMenuPlacement(menuRef, { point: { left: x, top: y } });
  useEffect(() => {
    const onPointerDown = (event: PointerEvent | MouseEvent) => {
      if (menuRef.current?.contains(event.target as Node)) return;
      onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onScroll = () => onClose();
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('mousedown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('mousedown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [onClose]);
  return createPortal(
    <div ref={menuRef} className="message-context-menu" role="menu" style={style}>
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="message-context-menu-item"
          onClick={() => {
            onClose();
            item.onSelect();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
