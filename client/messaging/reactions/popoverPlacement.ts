// Where a popover opened from a small anchor stands in the window: below the
// anchor when it fits, else above it when that fits, else on the roomier side;
// always kept inside the window.
export interface Box {
  top: number;
  bottom: number;
  left: number;
}

export interface Size {
  width: number;
  height: number;
}

const GAP = 6;
const MARGIN = 8;

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, Math.max(low, high)));
}

export function placePopover(
  anchor: Box,
  size: Size,
  viewport: Size,
): { top: number; left: number } {
  const roomBelow = viewport.height - anchor.bottom - GAP - MARGIN;
  const roomAbove = anchor.top - GAP - MARGIN;
  const below = roomBelow >= size.height || (roomAbove < size.height && roomBelow >= roomAbove);
  const top = below ? anchor.bottom + GAP : anchor.top - GAP - size.height;
  return {
    top: clamp(top, MARGIN, viewport.height - size.height - MARGIN),
    left: clamp(anchor.left, MARGIN, viewport.width - size.width - MARGIN),
  };
}
