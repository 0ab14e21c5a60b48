import { beforeEach, describe, expect, test } from 'vitest';
import { settingsStore } from '../../core/settings/settingsStore';
import {
  captureShortcut,
  formatShortcut,
  resetPushToTalkShortcut,
  type ShortcutKeyEvent,
} from './shortcut';

function press(key: string, held: Partial<Omit<ShortcutKeyEvent, 'key'>> = {}): ShortcutKeyEvent {
  return { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...held };
}

describe('captureShortcut', () => {
  test.each([
    [
      'Ctrl+Shift+F12',
      press('F12', { ctrlKey: true, shiftKey: true }),
      'CommandOrControl+Shift+F12',
    ],
    ['Meta counts as Ctrl', press('k', { metaKey: true }), 'CommandOrControl+K'],
    [
      'modifiers in fixed order',
      press('1', { shiftKey: true, altKey: true, ctrlKey: true }),
      'CommandOrControl+Alt+Shift+1',
    ],
    ['a bare function key', press('F8'), 'F8'],
    ['a lower-case function key name', press('f5', { altKey: true }), 'Alt+F5'],
    ['Alt+Escape is a shortcut', press('Escape', { altKey: true }), 'Alt+Escape'],
    ['space', press(' ', { ctrlKey: true }), 'CommandOrControl+Space'],
    ['arrows get short names', press('ArrowLeft', { altKey: true }), 'Alt+Left'],
    ['named keys stay', press('PageDown'), 'PageDown'],
  ])('%s', (_name, event, shortcut) => {
    expect(captureShortcut(event)).toEqual({ shortcut });
  });

  test.each([
    [
      'Shift alone',
      press('Shift', { shiftKey: true }),
      'You need to add a primary key too.',
      false,
    ],
    [
      'Control alone',
      press('Control', { ctrlKey: true }),
      'You need to add a primary key too.',
      false,
    ],
    ['Escape alone cancels', press('Escape'), 'Shortcut capture cancelled.', true],
    [
      'a key the shortcut service does not know',
      press('ü', { altKey: true }),
      'This key is not supported as a global shortcut.',
      false,
    ],
    [
      'F13 and beyond three characters',
      press('F123'),
      'This key is not supported as a global shortcut.',
      false,
    ],
    ['an empty key name', press(''), 'This key is not supported as a global shortcut.', false],
  ])('%s', (_name, event, error, cancelled) => {
    expect(captureShortcut(event)).toEqual({ error, cancelled });
  });
});

describe('formatShortcut', () => {
  test.each([
    ['Alt+Shift+V', 'MacIntel', 'Option + Shift + V'],
    ['CommandOrControl+Shift+F12', 'MacIntel', 'Cmd + Shift + F12'],
    ['CommandOrControl+Alt+K', 'Linux x86_64', 'Ctrl + Alt + K'],
    ['F8', 'Win32', 'F8'],
    ['', 'Linux x86_64', 'No shortcut assigned'],
    ['   ', 'MacIntel', 'No shortcut assigned'],
  ])('%s on %s', (shortcut, platform, shown) => {
    expect(formatShortcut(shortcut, platform)).toBe(shown);
  });
});

describe('resetPushToTalkShortcut', () => {
  beforeEach(() => settingsStore.getState().setPushToTalkShortcut('CommandOrControl+F1'));

  test('puts the default back into the stored settings', () => {
    resetPushToTalkShortcut();
    expect(settingsStore.getState().pushToTalkShortcut).toBe('Alt+Shift+V');
    const stored = JSON.parse(localStorage.getItem('murvane-settings') ?? '{}') as {
      state: { pushToTalkShortcut: string };
    };
    expect(stored.state.pushToTalkShortcut).toBe('Alt+Shift+V');
  });
});
