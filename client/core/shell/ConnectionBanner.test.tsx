import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { realtimeStatusStore, toastStore } from '../stores';
import type { RealtimeStatus } from '../types';
import { ConnectionBanner } from './ConnectionBanner';
import { ToastStack } from './ToastStack';

afterEach(cleanup);

describe('connection banner', () => {
  beforeEach(() => realtimeStatusStore.getState().reset());

  test.each<[RealtimeStatus, string | null, string | null, string | null]>([
    ['connected', null, null, null],
    ['connecting', 'Reconnecting', 'sync', 'Connecting...'],
    ['disconnected', 'Connection lost', 'offline', 'Reconnect'],
    ['error', 'Connection lost', 'offline', 'Reconnect'],
  ])('status %s', (status, title, note, button) => {
    realtimeStatusStore.getState().setStatus(status);
    const { container } = render(<ConnectionBanner onReconnect={async () => undefined} />);
    const banner = container.querySelector('.floating-banner');
    if (title === null) {
      expect(banner).toBeNull();
      return;
    }
    expect(
      banner?.classList.contains(status === 'connecting' ? 'is-connecting' : 'is-disconnected'),
    ).toBe(true);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(note ?? '')).toBeTruthy();
    const control = screen.getByRole('button');
    expect(control.textContent).toBe(button);
    expect((control as HTMLButtonElement).disabled).toBe(status === 'connecting');
  });

  test('reconnect runs the restart and stays busy while it runs', async () => {
    let finish: () => void = () => undefined;
    const onReconnect = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    realtimeStatusStore.getState().setStatus('disconnected');
    render(<ConnectionBanner onReconnect={onReconnect} />);
    fireEvent.click(screen.getByRole('button', { name: 'Reconnect' }));
    expect(onReconnect).toHaveBeenCalledTimes(1);
    const busy = screen.getByRole('button') as HTMLButtonElement;
    expect(busy.textContent).toBe('Connecting...');
    expect(busy.disabled).toBe(true);
    // A status change to anything but connecting clears the mark.
    act(() => realtimeStatusStore.getState().setStatus('error'));
    expect(screen.getByRole('button').textContent).toBe('Reconnect');
    await act(async () => finish());
  });
});

describe('toast stack', () => {
  beforeEach(() => toastStore.setState({ toasts: [] }));
  afterEach(() => vi.useRealTimers());

  test('cards carry their type and icon; they expire after 4000 ms', () => {
    vi.useFakeTimers();
    const { container } = render(<ToastStack />);
    act(() => {
      toastStore.getState().success('Saved');
      toastStore.getState().error('Broken');
    });
    const cards = [...container.querySelectorAll('.toast-card')];
    expect(cards.map((card) => card.className)).toEqual([
      'toast-card is-success',
      'toast-card is-error',
    ]);
    expect(cards.map((card) => card.querySelector('.toast-icon')?.textContent)).toEqual([
      'OK',
      '!',
    ]);
    act(() => vi.advanceTimersByTime(3999));
    expect(container.querySelectorAll('.toast-card')).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(container.querySelector('.toast-stack')).toBeNull();
  });

  test('a click removes a card at once', () => {
    render(<ToastStack />);
    act(() => {
      toastStore.getState().info('First');
      toastStore.getState().info('Second');
    });
    fireEvent.click(screen.getByText('First'));
    expect(screen.queryByText('First')).toBeNull();
    expect(screen.getByText('Second')).toBeTruthy();
  });
});
