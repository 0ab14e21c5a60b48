// Pointer arithmetic of the sidebar's drags.

/** Movement (Euclidean, px) that turns a press into a drag. */
export const DRAG_THRESHOLD_PX = 6;
/** The preview sits this far right of and below the pointer. */
export const PREVIEW_OFFSET_PX = 8;

export interface Point {
  x: number;
  y: number;
}

export function passedDragThreshold(start: Point, now: Point): boolean {
  return Math.hypot(now.x - start.x, now.y - start.y) >= DRAG_THRESHOLD_PX;
}

export function previewPosition(pointer: Point): { left: number; top: number } {
  return { left: pointer.x + PREVIEW_OFFSET_PX, top: pointer.y + PREVIEW_OFFSET_PX };
}
