// Work deferred to the next animation frame (a zero timer where frames are not drawn).
export function nextFrame(run: () => void): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const handle = requestAnimationFrame(() => run());
    return () => cancelAnimationFrame(handle);
  }
  const handle = setTimeout(run, 0);
  return () => clearTimeout(handle);
}

/** Scrolls an element to an offset, smoothly where the platform can. */
export function scrollElementTo(element: HTMLElement, top: number, smooth: boolean): void {
  if (smooth && typeof element.scrollTo === 'function') {
    element.scrollTo({ top, behavior: 'smooth' });
  } else {
    element.scrollTop = top;
  }
}
