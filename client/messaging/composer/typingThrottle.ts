// Tells the hub that the user is typing, at most once per interval.
export const TYPING_INTERVAL_MS = 2000;

export class TypingThrottle {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly notify: () => void,
    private readonly intervalMs: number = TYPING_INTERVAL_MS,
  ) {}

  /** Called on every change of the text. */
  textChanged(text: string): void {
    if (text === '' || this.timer !== null) return;
    this.notify();
    this.timer = setTimeout(() => {
      this.timer = null;
    }, this.intervalMs);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
