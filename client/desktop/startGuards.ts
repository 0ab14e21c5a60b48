// Guards installed once at start, before the first render, inside and
// outside the host: no context menu outside text fields, and no reload,
// developer tools or page source shortcuts.

function allowsContextMenu(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

export function isSwallowedKey(event: {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}): boolean {
  const key = event.key.toLowerCase();
  const ctrlOrCmd = event.ctrlKey || event.metaKey;
  if (key === 'f5' || key === 'f12') return true;
  if (ctrlOrCmd && (key === 'r' || key === 'u')) return true;
  if (event.metaKey && event.altKey && key === 'i') return true;
  if (event.ctrlKey && event.shiftKey && (key === 'i' || key === 'j')) return true;
  return false;
}

let installed = false;

export function installStartGuards(target: Window = window): void {
  if (installed) return;
  installed = true;
  target.addEventListener(
    'contextmenu',
    (event) => {
      if (!allowsContextMenu(event.target)) event.preventDefault();
    },
    { capture: true },
  );
  target.addEventListener(
    'keydown',
    (event) => {
      if (isSwallowedKey(event)) event.preventDefault();
    },
    { capture: true },
  );
}
