// Title bar drag detection: a press records the pointer; a move of 4 px or
// more in either direction (primary button held) starts a system drag.

export const DRAG_THRESHOLD_PX = 4;

export interface Point {
  x: number;
  y: number;
}

export function movedEnoughToDrag(start: Point, now: Point): boolean {
  return (
    Math.abs(now.x - start.x) >= DRAG_THRESHOLD_PX || Math.abs(now.y - start.y) >= DRAG_THRESHOLD_PX
  );
}
