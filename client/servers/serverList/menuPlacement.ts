// Where a context menu opens: at the pointer, but kept clear of the window's
// right and bottom edges by the room the menu needs.

export interface MenuPoint {
  left: number;
  top: number;
}

/** At the pointer, no closer than `right` px to the right edge and `bottom` px to the bottom edge. */
export function placeAtPointer(
  x: number,
  y: number,
  right: number,
  bottom: number,
  viewport: { width: number; height: number } = {
    width: window.innerWidth,
    height: window.innerHeight,
  },
): MenuPoint {
  return {
    left: Math.max(0, Math.min(x, viewport.width - right)),
    top: Math.max(0, Math.min(y, viewport.height - bottom)),
  };
}

/** Inside the window with `margin` px all round for a menu of the given size. */
export function placeInside(
  x: number,
  y: number,
  size: { width: number; height: number },
  margin: number,
  viewport: { width: number; height: number } = {
    width: window.innerWidth,
    height: window.innerHeight,
  },
): MenuPoint {
  const clamp = (value: number, max: number) => Math.max(margin, Math.min(value, max));
  return {
    left: clamp(x, viewport.width - size.width - margin),
    top: clamp(y, viewport.height - size.height - margin),
  };
}
