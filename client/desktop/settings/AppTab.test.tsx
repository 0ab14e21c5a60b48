import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { toastStore } from '../../core/stores/toastStore';
import { installFakeHost } from '../testHost';
import { AppTab } from './AppTab';
import { settle, toastTexts } from './testSupport';

beforeEach(() => {
  toastStore.setState({ toasts: [] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  delete window.__MURVANE_HOST__;
});

function autostartToggle(): HTMLButtonElement {
  return document.querySelector('.settings-autostart .toggle-switch') as HTMLButtonElement;
}

function button(name: string): HTMLButtonElement {
  return screen.getByRole('button', { name });
}

const RELEASE = {
  version: '0.2.0',
  currentVersion: '0.1.7',
  notes: '  Faster start.  ',
  pubDate: '2026-02-03T12:00:00Z',
};

describe('application tab in a browser', () => {
  test('start at login is disabled with its reason; checking says the updater is missing', async () => {
    render(<AppTab />);
    await act(settle);
    expect(autostartToggle().disabled).toBe(true);
    expect(
      screen.getByText('Launch on startup is only available in the desktop app.'),
    ).toBeTruthy();
    expect(document.querySelector('.settings-updates-status')?.textContent).toBe(
      'Current version v0.1.7. Updates are only available in the desktop app.',
    );
    fireEvent.click(button('Check for updates'));
    await act(settle);
    expect(toastTexts()).toEqual(['info: The updater is not configured yet.']);
  });
});

describe('application tab in the desktop app', () => {
  test('reads start at login once, then turns it on and off through the host', async () => {
    let enabled = false;
    const host = installFakeHost((name) => {
      if (name === 'autostart_is_enabled') return enabled;
      if (name === 'autostart_enable') enabled = true;
      if (name === 'autostart_disable') enabled = false;
      return null;
    });
    render(<AppTab />);
    expect(autostartToggle().disabled).toBe(true);
    await act(settle);
    expect(autostartToggle().disabled).toBe(false);
    expect(autostartToggle().getAttribute('aria-pressed')).toBe('false');
    expect(
      screen.getByText('Start Murvane quietly in the tray when you sign in to your computer.'),
    ).toBeTruthy();

    await act(async () => {
      fireEvent.click(autostartToggle());
      await settle();
    });
    expect(autostartToggle().getAttribute('aria-pressed')).toBe('true');
    await act(async () => {
      fireEvent.click(autostartToggle());
      await settle();
    });
    expect(host.invoke.mock.calls.map(([name]) => name)).toEqual([
      'autostart_is_enabled',
      'autostart_enable',
      'autostart_disable',
    ]);
    expect(toastTexts()).toEqual([
      'success: Launch on startup is now on',
      'success: Launch on startup is now off',
    ]);
  });

  test('a failed change keeps the switch and shows the fallback, not the host text', async () => {
    installFakeHost((name) => {
      if (name === 'autostart_is_enabled') return true;
      throw 'Başlangıç kaydı yazılamadı.';
    });
    render(<AppTab />);
    await act(settle);
    await act(async () => {
      fireEvent.click(autostartToggle());
      await settle();
    });
    expect(autostartToggle().getAttribute('aria-pressed')).toBe('true');
    expect(autostartToggle().disabled).toBe(false);
    expect(toastTexts()).toEqual(['error: The autostart preference could not be saved']);
  });

  test('a failed read reports and leaves the switch usable', async () => {
    installFakeHost(() => {
      throw 'no service';
    });
    render(<AppTab />);
    await act(settle);
    expect(toastTexts()).toEqual(['error: The autostart preference could not be saved']);
    expect(autostartToggle().disabled).toBe(false);
  });

  test('a found release is kept with its summary and installed on request', async () => {
    const host = installFakeHost((name) => (name === 'check_for_app_update' ? RELEASE : null));
    render(<AppTab />);
    await act(settle);
    expect(screen.queryByRole('button', { name: 'Install v0.2.0' })).toBeNull();
    await act(async () => {
      fireEvent.click(button('Check for updates'));
      await settle();
    });
    expect(toastTexts()).toEqual(['info: v0.2.0 is ready. You can download and install it now.']);
    expect(screen.getByText('Update available: v0.2.0')).toBeTruthy();
    expect(document.querySelector('.settings-update-release .settings-hint')?.textContent).toBe(
      'Published on February 03, 2026. Faster start.',
    );
    await act(async () => {
      fireEvent.click(button('Install v0.2.0'));
      await settle();
    });
    expect(host.invoke).toHaveBeenLastCalledWith('install_app_update', {});
    expect(toastTexts()).toContain(
      'info: Downloading v0.2.0. The app will restart after installation.',
    );
    // A finished install leaves the rest to the restart: the buttons stay locked.
    expect(button('Downloading...').disabled).toBe(true);
    expect(button('Check for updates').disabled).toBe(true);
  });

  test('a release without date and notes gets the fallback summary; a failed install frees the button', async () => {
    installFakeHost((name) => {
      if (name === 'check_for_app_update') return { ...RELEASE, notes: ' ', pubDate: null };
      throw 'İmza doğrulanamadı.';
    });
    render(<AppTab />);
    await act(async () => {
      fireEvent.click(button('Check for updates'));
      await settle();
    });
    expect(screen.getByText('This release is ready to install.')).toBeTruthy();
    await act(async () => {
      fireEvent.click(button('Install v0.2.0'));
      await settle();
    });
    expect(toastTexts().at(-1)).toBe('error: Update installation failed');
    expect(button('Install v0.2.0').disabled).toBe(false);
  });

  test.each([
    ['no newer release', () => null, 'success: You are already using the latest version.'],
    [
      'the check fails',
      () => {
        throw 'Güncelleme kontrolü yapılamadı.';
      },
      'error: Update check failed',
    ],
  ])('checking when %s', async (_case, answer, shown) => {
    installFakeHost((name) => (name === 'check_for_app_update' ? answer() : null));
    render(<AppTab />);
    await act(async () => {
      fireEvent.click(button('Check for updates'));
      await settle();
    });
    expect(toastTexts()).toEqual([shown]);
    expect(screen.queryByText(/Update available/)).toBeNull();
    expect(button('Check for updates').disabled).toBe(false);
  });
});
