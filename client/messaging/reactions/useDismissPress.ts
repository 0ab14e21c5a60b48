import { useEffect, type RefObject } from 'react';

/**
 * Calls `onDismiss` on a pointer press outside `inside` (and outside
 * `alsoInside`, such as the button that toggles the popover) or on Escape.
 */
export function useDismissPress(
  inside: RefObject<HTMLElement | null>,
  alsoInside: RefObject<HTMLElement | null> | undefined,
  onDismiss: () => void,
): void {
  useEffect(() => {
    const contains = (ref: RefObject<HTMLElement | null> | undefined, target: Node) =>
      Boolean(ref?.current?.contains(target));
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target;
      if (target instanceof Node && (contains(inside, target) || contains(alsoInside, target))) {
        return;
      }
      onDismiss();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
    };
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [inside, alsoInside, onDismiss]);
}
