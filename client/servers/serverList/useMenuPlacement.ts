// Measures a drawn menu and keeps it where the placement rule puts it. The
// menu is measured before the browser paints, so it never shows off screen,
// and again whenever its size changes.
import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';
import {
  currentViewport,
  placeAtPoint,
  placeSubmenu,
  type MenuPlacement,
  type MenuPoint,
  type MenuSize,
} from './menuPlacement';

/** What a menu opens from: a pointer position, or the item a submenu belongs to. */
export type MenuAnchor = { point: MenuPoint } | { item: RefObject<HTMLElement | null> };

/** The menu's full size, including what a height cap hides behind its scrollbar. */
function measure(element: HTMLElement): MenuSize {
  const borders = element.offsetHeight - element.clientHeight;
  return { width: element.offsetWidth, height: element.scrollHeight + Math.max(0, borders) };
}

function samePlacement(a: MenuPlacement | null, b: MenuPlacement): boolean {
  return !!a && a.left === b.left && a.top === b.top && a.maxHeight === b.maxHeight;
}

/**
 * The style that puts the menu in `ref` where it belongs against `anchor`.
 * Until the first measurement the menu is drawn hidden at the window's corner.
 */
export function useMenuPlacement(
  ref: RefObject<HTMLElement | null>,
  anchor: MenuAnchor,
): CSSProperties {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const pointLeft = 'point' in anchor ? anchor.point.left : 0;
  const pointTop = 'point' in anchor ? anchor.point.top : 0;
  const item = 'item' in anchor ? anchor.item : null;

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const update = () => {
      const size = measure(element);
      const viewport = currentViewport();
      let next: MenuPlacement;
      if (item) {
        // Level with the item, beside the whole menu that holds it (not over its padding).
        const box = item.current?.getBoundingClientRect();
        const menu = item.current?.parentElement?.closest('[role="menu"]')?.getBoundingClientRect();
        const itemBox = box
          ? {
              left: menu?.left ?? box.left,
              top: box.top,
              right: menu?.right ?? box.right,
              bottom: box.bottom,
            }
          : { left: 0, top: 0, right: 0, bottom: 0 };
        next = placeSubmenu(itemBox, size, viewport);
      } else {
        next = placeAtPoint({ left: pointLeft, top: pointTop }, size, viewport);
      }
      setPlacement((held) => (samePlacement(held, next) ? held : next));
    };
    update();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, item, pointLeft, pointTop]);

  if (!placement) return { left: 0, top: 0, visibility: 'hidden' };
  return placement.maxHeight === undefined
    ? { left: placement.left, top: placement.top }
    : {
        left: placement.left,
        top: placement.top,
        maxHeight: placement.maxHeight,
        overflowY: 'auto',
      };
}
