// Where a menu opens. Every menu and submenu follows one rule: it opens at
// its anchor (a pointer position, or beside the item that opened it), flips
// to the other side of the anchor when it would leave the window, and is
// shifted inside the window when neither side has room. A menu taller than
// the window is capped to the window's height and scrolls.

export interface MenuPoint {
  left: number;
  top: number;
}

export interface MenuSize {
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

/** The box a menu opens from; a pointer position is a box of no size. */
export interface AnchorBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** A menu's place, with `maxHeight` set when the window is shorter than the menu. */
export interface MenuPlacement extends MenuPoint {
  maxHeight?: number;
}

/** Distance every menu keeps from the window's edges. */
export const MENU_EDGE_MARGIN = 8;

/**
 * How a menu sits along one axis against its anchor: `beside` starts where the
 * anchor ends (flipped: ends where the anchor starts); `align` starts where the
 * anchor starts (flipped: ends where the anchor ends).
 */
export type AxisMode = 'beside' | 'align';

function placeAxis(
  start: number,
  end: number,
  size: number,
  limit: number,
  margin: number,
  mode: AxisMode,
): number {
  const room = limit - 2 * margin;
  if (size >= room) return margin;
  const preferred = mode === 'beside' ? end : start;
  if (preferred >= margin && preferred + size <= limit - margin) return preferred;
  const flipped = (mode === 'beside' ? start : end) - size;
  if (flipped >= margin && flipped + size <= limit - margin) return flipped;
  return Math.max(margin, Math.min(preferred, limit - margin - size));
}

export function currentViewport(): Viewport {
  return { width: window.innerWidth, height: window.innerHeight };
}

/** Places a menu of `size` against `anchor`, horizontally and vertically by the given modes. */
export function fitMenu(
  anchor: AnchorBox,
  size: MenuSize,
  modes: { horizontal: AxisMode; vertical: AxisMode },
  viewport: Viewport,
  margin: number = MENU_EDGE_MARGIN,
): MenuPlacement {
  const placement: MenuPlacement = {
    left: placeAxis(
      anchor.left,
      anchor.right,
      size.width,
      viewport.width,
      margin,
      modes.horizontal,
    ),
    top: placeAxis(anchor.top, anchor.bottom, size.height, viewport.height, margin, modes.vertical),
  };
  const tallest = Math.max(0, viewport.height - 2 * margin);
  if (size.height > tallest) placement.maxHeight = tallest;
  return placement;
}

/** A context menu at the pointer: down and to the right, flipped up or left where it would not fit. */
export function placeAtPoint(point: MenuPoint, size: MenuSize, viewport: Viewport): MenuPlacement {
  const anchor = { left: point.left, top: point.top, right: point.left, bottom: point.top };
  return fitMenu(anchor, size, { horizontal: 'beside', vertical: 'beside' }, viewport);
}

/**
 * A submenu beside the item that opened it: to its right with the tops lined
 * up; to its left, or ending level with the item's bottom, where that does not fit.
 */
export function placeSubmenu(item: AnchorBox, size: MenuSize, viewport: Viewport): MenuPlacement {
  return fitMenu(item, size, { horizontal: 'beside', vertical: 'align' }, viewport);
}

/** At the pointer, no closer than `right` px to the right edge and `bottom` px to the bottom edge. */
export function placeAtPointer(
  x: number,
  y: number,
  right: number,
  bottom: number,
  viewport: Viewport = currentViewport(),
): MenuPoint {
  return {
    left: Math.max(0, Math.min(x, viewport.width - right)),
    top: Math.max(0, Math.min(y, viewport.height - bottom)),
  };
}
