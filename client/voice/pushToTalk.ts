// The push-to-talk entry point the desktop shortcut calls on every press and
// release. It holds no voice code, so importing it does not pull in the voice
// chunk; the voice service plugs its handler in when it is loaded. A press
// that arrives before then is remembered and handed over.
export interface PushToTalkTarget {
  setPushToTalkActive: (pressed: boolean) => Promise<void> | void;
}

let target: PushToTalkTarget | null = null;
let heldBeforeLoad = false;

/** `Pressed` → true, `Released` → false; also false whenever the shortcut goes away. */
export function setPushToTalkActive(pressed: boolean): void {
  if (!target) {
    heldBeforeLoad = pressed;
    return;
  }
  Promise.resolve(target.setPushToTalkActive(pressed)).catch((error: unknown) =>
    console.info('[voice] push-to-talk update failed', error),
  );
}

export function connectPushToTalk(next: PushToTalkTarget | null): void {
  target = next;
  if (next && heldBeforeLoad) setPushToTalkActive(true);
  heldBeforeLoad = false;
}
