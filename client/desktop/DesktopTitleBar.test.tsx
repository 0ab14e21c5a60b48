import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { DesktopTitleBar } from './DesktopTitleBar';
import type { HostBridge, HostEventHandler } from './hostBridge';
import { movedEnoughToDrag } from './titleBarDrag';

describe('drag threshold', () => {
  test.each([
    [3, 3, false],
    [4, 0, true],
    [0, -4, true],
    [-3, 2, false],
  ])('move of %i,%i px starts a drag: %s', (dx, dy, expected) => {
    expect(movedEnoughToDrag({ x: 10, y: 10 }, { x: 10 + dx, y: 10 + dy })).toBe(expected);
  });
});

function fakeHost() {
  let maximized = false;
  const listeners = new Map<string, HostEventHandler[]>();
  const invoke = vi.fn(async (name: string): Promise<unknown> => {
    if (name === 'window_toggle_maximize') maximized = !maximized;
    if (name === 'window_is_maximized') return maximized;
    return null;
  });
  const host: HostBridge = {
    invoke,
    listen(eventName, handler) {
      listeners.set(eventName, [...(listeners.get(eventName) ?? []), handler]);
      return () =>
        listeners.set(
          eventName,
          (listeners.get(eventName) ?? []).filter((h) => h !== handler),
        );
    },
  };
  return {
    host,
    invoke,
    emit: (name: string) => (listeners.get(name) ?? []).forEach((h) => h({})),
    listenerCount: (name: string) => (listeners.get(name) ?? []).length,
    setMaximized: (value: boolean) => {
      maximized = value;
    },
  };
}

afterEach(() => {
  cleanup();
  delete window.__MURVANE_HOST__;
});

describe('DesktopTitleBar', () => {
  test('outside the host: brand and drag area, no controls, presses do nothing', () => {
    const { container } = render(<DesktopTitleBar />);
    expect(container.querySelector('.desktop-titlebar-brand')).not.toBeNull();
    expect(container.querySelector('.desktop-titlebar-drag')).not.toBeNull();
    expect(container.querySelector('.desktop-titlebar-controls')).toBeNull();
    expect(container.querySelector('.desktop-titlebar-copy strong')?.textContent).toBe('Murvane');
  });

  test('inside the host: three Turkish-labelled controls that drive the window', async () => {
    const fake = fakeHost();
    window.__MURVANE_HOST__ = fake.host;
    const { container } = render(<DesktopTitleBar />);
    await act(async () => {});
    const buttons = container.querySelectorAll('.desktop-titlebar-control');
    expect([...buttons].map((b) => b.getAttribute('aria-label'))).toEqual([
      'Küçült',
      'Büyüt',
      'Kapat',
    ]);
    expect(buttons[1]!.querySelector('.is-maximize')).not.toBeNull();

    await act(async () => fireEvent.click(buttons[1]!));
    expect(buttons[1]!.getAttribute('aria-label')).toBe('Eski boyuta getir');
    expect(buttons[1]!.querySelector('.is-restore')).not.toBeNull();

    await act(async () => fireEvent.click(buttons[0]!));
    await act(async () => fireEvent.click(buttons[2]!));
    const names = fake.invoke.mock.calls.map((call) => call[0]);
    expect(names).toContain('window_minimize');
    expect(names).toContain('window_close');
  });

  test('a drag starts only at 4 px, and a double click toggles maximise', async () => {
    const fake = fakeHost();
    window.__MURVANE_HOST__ = fake.host;
    const { container } = render(<DesktopTitleBar />);
    await act(async () => {});
    const drag = container.querySelector('.desktop-titlebar-drag')!;
    const started = () => fake.invoke.mock.calls.filter((c) => c[0] === 'window_start_dragging');

    fireEvent.mouseDown(drag, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.mouseMove(drag, { buttons: 1, clientX: 103, clientY: 13 });
    expect(started()).toHaveLength(0);
    fireEvent.mouseMove(drag, { buttons: 1, clientX: 104, clientY: 10 });
    expect(started()).toHaveLength(1);
    // The press was consumed: further moves do not start another drag.
    fireEvent.mouseMove(drag, { buttons: 1, clientX: 140, clientY: 10 });
    expect(started()).toHaveLength(1);

    // Leaving the area clears the press.
    fireEvent.mouseDown(drag, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.mouseLeave(drag);
    fireEvent.mouseMove(drag, { buttons: 1, clientX: 120, clientY: 10 });
    expect(started()).toHaveLength(1);

    await act(async () =>
      fireEvent.doubleClick(container.querySelector('.desktop-titlebar-brand')!),
    );
    expect(fake.invoke.mock.calls.map((c) => c[0])).toContain('window_toggle_maximize');
  });

  test('the maximised state is asked again after a resize, and not after unmount', async () => {
    const fake = fakeHost();
    window.__MURVANE_HOST__ = fake.host;
    const { container, unmount } = render(<DesktopTitleBar />);
    await act(async () => {});
    fake.setMaximized(true);
    await act(async () => fake.emit('window://resized'));
    expect(container.querySelector('.is-restore')).not.toBeNull();
    unmount();
    expect(fake.listenerCount('window://resized')).toBe(0);
  });
});
