// The push-to-talk shortcut as the settings capture and show it. A captured
// shortcut uses the key names of the host's global-shortcut service.
import { t } from '../../core/i18n';
import { settingsStore } from '../../core/settings/settingsStore';

export const DEFAULT_PUSH_TO_TALK_SHORTCUT = 'Alt+Shift+V';

/** The key event fields a capture reads (a DOM KeyboardEvent has them all). */
export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type ShortcutCapture =
  | { shortcut: string }
  | { error: string; /** Escape alone: the user gave up capturing. */ cancelled: boolean };

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);
const ARROWS: Readonly<Record<string, string>> = {
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};
const NAMED_KEYS = new Set([
  'Escape',
  'Enter',
  'Tab',
  'Backspace',
  'Delete',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

function primaryKey(rawKey: string): string | null {
  // A space is a key of its own, so it is checked before trimming.
  if (rawKey === ' ') return 'Space';
  const key = rawKey.trim();
  if (/^[a-z]$/i.test(key)) return key.toUpperCase();
  if (/^[0-9]$/.test(key)) return key;
  if (/^f[0-9]{1,2}$/i.test(key)) return key.toUpperCase();
  if (Object.hasOwn(ARROWS, key)) return ARROWS[key] ?? null;
  if (NAMED_KEYS.has(key)) return key;
  return null;
}

/** Turns a key press into a shortcut, or into the text telling why it cannot be one. */
export function captureShortcut(event: ShortcutKeyEvent): ShortcutCapture {
  const anyModifier = event.ctrlKey || event.metaKey || event.altKey || event.shiftKey;
  if (!anyModifier && event.key === 'Escape') {
    return { error: t('pushToTalk.captureCancelled'), cancelled: true };
  }
  if (MODIFIER_KEYS.has(event.key)) {
    return { error: t('pushToTalk.primaryKeyRequired'), cancelled: false };
  }
  const primary = primaryKey(event.key);
  if (primary === null) return { error: t('pushToTalk.unsupportedKey'), cancelled: false };
  const parts: string[] = [];
  if (event.metaKey || event.ctrlKey) parts.push('CommandOrControl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(primary);
  return { shortcut: parts.join('+') };
}

function platformName(): string {
  return typeof navigator === 'undefined' ? '' : navigator.platform;
}

/** The shortcut as the user reads it, in the words of this platform. */
export function formatShortcut(shortcut: string, platform: string = platformName()): string {
  if (shortcut.trim() === '') return t('pushToTalk.unassigned');
  const mac = platform.toLowerCase().includes('mac');
  return shortcut
    .split('+')
    .map((part) => {
      if (part === 'CommandOrControl') return mac ? 'Cmd' : 'Ctrl';
      if (part === 'Alt' && mac) return 'Option';
      return part;
    })
    .join(' + ');
}

/** Back to the default shortcut; the registration follows the stored value. */
export function resetPushToTalkShortcut(): void {
  settingsStore.getState().setPushToTalkShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT);
}
