import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { authStore } from '../session/authStore';
import { serverStore } from '../stores';
import { QuickSwitcher } from './QuickSwitcher';
import { resetStores, server, textChannel } from './testKit';

afterEach(cleanup);

function rows(): string[] {
  return [...document.querySelectorAll('.quick-switcher-row')].map(
    (row) => row.querySelector('.quick-switcher-name')?.textContent ?? '',
  );
}

function activeRow(): string | null | undefined {
  return document.querySelector('.quick-switcher-row.is-active .quick-switcher-name')?.textContent;
}

function press(key: string, init: KeyboardEventInit = {}) {
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true, ...init }));
  });
}

function input(): HTMLInputElement {
  return document.querySelector('.quick-switcher-input') as HTMLInputElement;
}

beforeEach(() => {
  resetStores();
  authStore.setState({ isAuthenticated: true, user: null });
  const servers = Array.from({ length: 20 }, (_, i) => server(`s${i}`, { name: `srv ${i}` }));
  serverStore.getState().setServers(servers);
  serverStore
    .getState()
    .setChannels('s0', [
      textChannel('c-gen', 's0', { name: 'gen' }),
      textChannel('c-general', 's0', { name: 'general' }),
      textChannel('c-off', 's0', { name: 'off-gen' }),
    ]);
  for (let i = 1; i < 20; i += 1) {
    serverStore
      .getState()
      .setChannels(`s${i}`, [textChannel(`c${i}`, `s${i}`, { name: `room ${i}` })]);
  }
});

describe('quick switcher', () => {
  test('Ctrl+K or Cmd+K toggles it, suppressing the default; Escape closes', () => {
    render(<QuickSwitcher enabled onOpenEntry={() => undefined} />);
    expect(document.querySelector('.quick-switcher')).toBeNull();
    const event = new KeyboardEvent('keydown', { key: 'K', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(document.querySelector('.quick-switcher')).not.toBeNull();
    press('k', { metaKey: true });
    expect(document.querySelector('.quick-switcher')).toBeNull();
    press('k', { metaKey: true });
    press('Escape');
    expect(document.querySelector('.quick-switcher')).toBeNull();
  });

  test('does nothing while signed out', () => {
    render(<QuickSwitcher enabled={false} onOpenEntry={() => undefined} />);
    press('k', { ctrlKey: true });
    expect(document.querySelector('.quick-switcher')).toBeNull();
  });

  test('empty query: servers each followed by their channels, cut at 30 rows', () => {
    render(<QuickSwitcher enabled onOpenEntry={() => undefined} />);
    press('k', { ctrlKey: true });
    const shown = rows();
    expect(shown).toHaveLength(30);
    expect(shown.slice(0, 6)).toEqual(['srv 0', 'gen', 'general', 'off-gen', 'srv 1', 'room 1']);
    expect(activeRow()).toBe('srv 0');
  });

  test('keyboard: arrows wrap, Enter opens the highlighted entry and closes', () => {
    const onOpen = vi.fn();
    render(<QuickSwitcher enabled onOpenEntry={onOpen} />);
    press('k', { ctrlKey: true });
    fireEvent.change(input(), { target: { value: 'gen' } });
    expect(rows()).toEqual(['gen', 'general', 'off-gen']);
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(activeRow()).toBe('off-gen');
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(activeRow()).toBe('gen');
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onOpen).toHaveBeenCalledWith(
      expect.objectContaining({ kind: 'channel', id: 'c-general' }),
    );
    expect(document.querySelector('.quick-switcher')).toBeNull();
    // Closing cleared the query.
    press('k', { ctrlKey: true });
    expect(input().value).toBe('');
  });

  test('typing resets the highlight; shrinking results move it to the last row', () => {
    render(<QuickSwitcher enabled onOpenEntry={() => undefined} />);
    press('k', { ctrlKey: true });
    fireEvent.change(input(), { target: { value: 'gen' } });
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(activeRow()).toBe('off-gen');
    fireEvent.change(input(), { target: { value: 'g' } });
    expect(activeRow()).toBe('gen');
    fireEvent.change(input(), { target: { value: 'gen' } });
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(activeRow()).toBe('off-gen');
    act(() =>
      serverStore.getState().setChannels('s0', [textChannel('c-gen', 's0', { name: 'gen' })]),
    );
    expect(activeRow()).toBe('gen');
  });

  test('pointer highlights and a click opens; the backdrop closes; no results say so', () => {
    const onOpen = vi.fn();
    render(<QuickSwitcher enabled onOpenEntry={onOpen} />);
    press('k', { ctrlKey: true });
    const third = document.querySelectorAll('.quick-switcher-row')[2];
    fireEvent.mouseMove(third);
    expect(activeRow()).toBe('general');
    fireEvent.click(third);
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: 'c-general' }));

    press('k', { ctrlKey: true });
    fireEvent.change(input(), { target: { value: 'zzz' } });
    expect(screen.getByText('No results.')).toBeTruthy();
    fireEvent.click(document.querySelector('.quick-switcher-backdrop') as Element);
    expect(document.querySelector('.quick-switcher')).toBeNull();
  });
});
