import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { authStore } from '../../core/session/authStore';
import { serverStore } from '../../core/stores/serverStore';
import { member, server } from '../../core/stores/testFixtures';
import { SettingsModal } from './SettingsModal';
import { installSettingsWindow } from './settingsLayer';
import { openSettings, settingsWindowStore } from './settingsWindow';
import { TEST_USER, installMediaDevices, json, signInWithService } from './testSupport';

function navLabels(): string[] {
  return [...document.querySelectorAll('.settings-nav-button')].map(
    (button) => button.textContent ?? '',
  );
}

function activeTab(): string | null {
  return document.querySelector('.settings-nav-button.is-active')?.getAttribute('data-tab') ?? null;
}

function withActiveServer(): void {
  serverStore.getState().setServers([server('s1', { name: 'Night Owls' })]);
  serverStore.getState().setMembers('s1', [member(TEST_USER.id)]);
  serverStore.getState().setActiveServer('s1');
}

let removeDevices: () => void;

beforeEach(() => {
  signInWithService(() => json(200, []));
  // The voice tab lists devices; an empty machine is enough here.
  removeDevices = installMediaDevices({
    enumerateDevices: async () => [],
    getUserMedia: () => Promise.reject(new Error('no microphone')),
  });
});

afterEach(() => {
  cleanup();
  removeDevices();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('SettingsModal navigation', () => {
  test('with a server: five entries, the voice tab by default', () => {
    withActiveServer();
    render(<SettingsModal close={() => undefined} />);
    expect(navLabels()).toEqual(['Profile', 'Server', 'Voice & video', 'Security', 'Application']);
    expect(activeTab()).toBe('audio');
  });

  test('without a server: four entries, and the server tab asked for opens the profile', () => {
    render(<SettingsModal initialTab="server" close={() => undefined} />);
    expect(navLabels()).toEqual(['Profile', 'Voice & video', 'Security', 'Application']);
    expect(activeTab()).toBe('profile');
    expect(screen.getByRole('button', { name: 'Save profile' })).toBeTruthy();
  });

  test('the server tab moves to the profile when the server goes away, and stays there', () => {
    withActiveServer();
    render(<SettingsModal initialTab="server" close={() => undefined} />);
    expect(screen.getByRole('heading', { name: 'Night Owls' })).toBeTruthy();
    act(() => serverStore.getState().setActiveServer(null));
    expect(activeTab()).toBe('profile');
    act(() => serverStore.getState().setActiveServer('s1'));
    expect(activeTab()).toBe('profile');
  });

  test('a click on the backdrop or the close button closes; a click inside does not', () => {
    const close = vi.fn();
    render(<SettingsModal initialTab="app" close={close} />);
    fireEvent.click(document.querySelector('.settings-modal-shell') as Element);
    expect(close).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.settings-modal-backdrop') as Element);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(close).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Close' }).getAttribute('title')).toBe('Close');
  });
});

describe('the settings window layer', () => {
  test('opens on the asked tab and closes when the user signs out', async () => {
    const remove = installSettingsWindow();
    try {
      act(() => openSettings('security'));
      await screen.findByText('Active sessions');
      expect(activeTab()).toBe('security');
      act(() => authStore.setState({ isAuthenticated: false, user: null }));
      expect(settingsWindowStore.getState().openTab).toBeNull();
      expect(document.querySelector('.settings-modal-shell')).toBeNull();
    } finally {
      act(remove);
    }
  });
});
