import { describe, expect, test } from 'vitest';
import { installStartGuards, isSwallowedKey } from './startGuards';

const key = (
  k: string,
  mods: Partial<Record<'ctrl' | 'meta' | 'alt' | 'shift', boolean>> = {},
) => ({
  key: k,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
});

describe('swallowed keys', () => {
  test.each([
    ['Ctrl+R', key('r', { ctrl: true }), true],
    ['Ctrl+Shift+R (upper case)', key('R', { ctrl: true, shift: true }), true],
    ['Cmd+R', key('r', { meta: true }), true],
    ['F5', key('F5'), true],
    ['F12', key('F12'), true],
    ['Cmd+Alt+I', key('i', { meta: true, alt: true }), true],
    ['Ctrl+Shift+I', key('I', { ctrl: true, shift: true }), true],
    ['Ctrl+Shift+J', key('J', { ctrl: true, shift: true }), true],
    ['Ctrl+U', key('u', { ctrl: true }), true],
    ['Cmd+U', key('u', { meta: true }), true],
    ['plain r', key('r'), false],
    ['Ctrl+I without shift', key('i', { ctrl: true }), false],
    ['Alt+I without cmd', key('i', { alt: true }), false],
    ['Ctrl+C', key('c', { ctrl: true }), false],
    ['F4', key('F4'), false],
  ])('%s', (_label, event, swallowed) => {
    expect(isSwallowedKey(event)).toBe(swallowed);
  });
});

describe('installed guards', () => {
  installStartGuards();

  function contextMenuPrevented(target: Element): boolean {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  test('the context menu is suppressed except on text fields and editable content', () => {
    document.body.innerHTML =
      '<p id="text">hello</p><input id="input"/><textarea id="area"></textarea><div id="editable" contenteditable="true"></div>';
    const editable = document.getElementById('editable')!;
    // jsdom does not compute isContentEditable; give it the browser's answer.
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    expect(contextMenuPrevented(document.getElementById('text')!)).toBe(true);
    expect(contextMenuPrevented(document.getElementById('input')!)).toBe(false);
    expect(contextMenuPrevented(document.getElementById('area')!)).toBe(false);
    expect(contextMenuPrevented(editable)).toBe(false);
  });

  test('a reload key press has its default prevented', () => {
    const event = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
