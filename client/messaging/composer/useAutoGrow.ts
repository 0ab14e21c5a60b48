// Grows a text box with its text: one line when empty, taller as lines are
// added, up to the style sheet's max-height, past which it scrolls. It follows
// the text and the box's width (a narrower box wraps into more lines).
import { useLayoutEffect, type RefObject } from 'react';

function fitToText(box: HTMLTextAreaElement) {
  box.style.height = 'auto';
  const style = getComputedStyle(box);
  const borders =
    (parseFloat(style.borderTopWidth) || 0) + (parseFloat(style.borderBottomWidth) || 0);
  box.style.height = `${box.scrollHeight + borders}px`;
}

export function useAutoGrow(ref: RefObject<HTMLTextAreaElement | null>, value: string) {
  useLayoutEffect(() => {
    if (ref.current) fitToText(ref.current);
  }, [ref, value]);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    let width = box.clientWidth;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === width) return;
      width = box.clientWidth;
      fitToText(box);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [ref]);
}
