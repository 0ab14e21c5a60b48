import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { defaultPersistedSettings, settingsStore } from '../../core/settings/settingsStore';
import { toastStore } from '../../core/stores/toastStore';
import { AudioTab } from './AudioTab';
import { installMediaDevices, settle, toastTexts, type FakeMediaDevices } from './testSupport';

function device(kind: MediaDeviceKind, deviceId: string, label = ''): MediaDeviceInfo {
  return { kind, deviceId, label, groupId: 'g', toJSON: () => ({}) } as MediaDeviceInfo;
}

const USB_MIC = device('audioinput', 'usb-mic-0123456789', 'USB Microphone');
const HEADSET = device('audiooutput', 'headset-1', 'Headset');

let removeDevices: () => void = () => undefined;

function useDevices(fake: Partial<FakeMediaDevices>) {
  const media: FakeMediaDevices = {
    enumerateDevices: async () => [USB_MIC, HEADSET],
    getUserMedia: () => Promise.reject(new Error('no microphone')),
    ...fake,
  };
  removeDevices = installMediaDevices(media);
  return media;
}

function options(selector: string): string[] {
  return [...document.querySelectorAll(`${selector} option`)].map(
    (option) => option.textContent ?? '',
  );
}

async function renderTab(): Promise<void> {
  render(<AudioTab />);
  await act(settle);
}

beforeEach(() => {
  settingsStore.setState({
    ...defaultPersistedSettings(),
    pushToTalkRegistrationStatus: 'idle',
    pushToTalkRegistrationError: null,
  });
  toastStore.setState({ toasts: [] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  removeDevices();
});

describe('voice tab: devices', () => {
  test('lists inputs and outputs after the default, naming unlabelled ones by their id', async () => {
    useDevices({
      enumerateDevices: async () => [
        USB_MIC,
        device('audioinput', 'abcdef0123456789'),
        HEADSET,
        device('audiooutput', '9876543210fedcba'),
        device('videoinput', 'cam', 'Camera'),
      ],
    });
    await renderTab();
    expect(options('.settings-mic-select')).toEqual([
      'Default',
      'USB Microphone',
      'Microphone abcdef01',
    ]);
    expect(options('.settings-output-select')).toEqual(['Default', 'Headset', 'Speaker 98765432']);
    fireEvent.change(document.querySelector('.settings-mic-select') as Element, {
      target: { value: USB_MIC.deviceId },
    });
    expect(settingsStore.getState().micDeviceId).toBe(USB_MIC.deviceId);
    fireEvent.change(document.querySelector('.settings-mic-select') as Element, {
      target: { value: '' },
    });
    expect(settingsStore.getState().micDeviceId).toBeNull();
  });

  test('a chosen microphone and speaker that are unplugged go back to the default', async () => {
    settingsStore.setState({ micDeviceId: 'old-mic', outputDeviceId: HEADSET.deviceId });
    let devices = [USB_MIC, HEADSET];
    let onChange: () => void = () => undefined;
    useDevices({
      enumerateDevices: async () => devices,
      addEventListener: (_type, listener) => (onChange = listener),
    });
    await renderTab();
    expect(settingsStore.getState().micDeviceId).toBeNull();
    expect(settingsStore.getState().outputDeviceId).toBe(HEADSET.deviceId);

    devices = [USB_MIC];
    await act(async () => {
      onChange();
      await settle();
    });
    expect(settingsStore.getState().outputDeviceId).toBeNull();
    expect(options('.settings-output-select')).toEqual(['Default']);
  });

  test('without labels, access is asked for once and the list read again', async () => {
    let granted = false;
    const stop = vi.fn();
    const media = useDevices({
      enumerateDevices: async () =>
        granted ? [USB_MIC] : [device('audioinput', USB_MIC.deviceId)],
      getUserMedia: vi.fn(async () => {
        granted = true;
        return { getTracks: () => [{ stop }] } as unknown as MediaStream;
      }),
    });
    await renderTab();
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    expect(stop).toHaveBeenCalled();
    expect(options('.settings-mic-select')).toEqual(['Default', 'USB Microphone']);
    expect(screen.queryByText('Requesting microphone access...')).toBeNull();
  });

  test('no microphone at all: asked once, then the missing hint', async () => {
    const media = useDevices({
      enumerateDevices: async () => [HEADSET],
      getUserMedia: vi.fn(() => Promise.reject(new Error('denied'))),
    });
    await renderTab();
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    expect(screen.getByText('No microphone was found. Connect one and try again.')).toBeTruthy();
  });

  test('devices that cannot be read are reported', async () => {
    useDevices({ enumerateDevices: () => Promise.reject(new Error('blocked')) });
    await renderTab();
    expect(toastTexts()).toEqual(['error: Audio devices could not be read']);
  });
});

describe('voice tab: levels, processing and language', () => {
  beforeEach(() => {
    useDevices({});
  });

  test('sliders store whole numbers, the effects volume within 0..100', async () => {
    await renderTab();
    const gain = document.querySelector('.settings-input-gain input') as HTMLInputElement;
    expect(gain.max).toBe('200');
    fireEvent.change(gain, { target: { value: '150' } });
    expect(settingsStore.getState().inputGain).toBe(150);
    expect(screen.getByText('Input gain · %150')).toBeTruthy();
    fireEvent.change(document.querySelector('.settings-output-volume input') as Element, {
      target: { value: '35' },
    });
    expect(settingsStore.getState().outputVolume).toBe(35);
    fireEvent.change(document.querySelector('.settings-room-effects-volume input') as Element, {
      target: { value: '80' },
    });
    expect(settingsStore.getState().roomSoundEffectsVolume).toBe(80);
    const stored = JSON.parse(localStorage.getItem('murvane-settings') ?? '{}') as {
      state: Record<string, unknown>;
    };
    expect(stored.state).toMatchObject({
      inputGain: 150,
      outputVolume: 35,
      roomSoundEffectsVolume: 80,
    });
  });

  test('the processing switches flip their settings', async () => {
    await renderTab();
    const pressed = (name: string) =>
      document.querySelector(`.settings-${name} .toggle-switch`)?.getAttribute('aria-pressed');
    expect([
      pressed('noise-suppression'),
      pressed('echo-cancellation'),
      pressed('auto-gain'),
    ]).toEqual(['true', 'true', 'false']);
    fireEvent.click(screen.getByRole('button', { name: 'RNNoise' }));
    fireEvent.click(screen.getByRole('button', { name: 'Automatic gain control' }));
    expect(settingsStore.getState()).toMatchObject({
      noiseSuppressionEnabled: false,
      echoCancellationEnabled: true,
      autoGainControlEnabled: true,
    });
    expect(pressed('noise-suppression')).toBe('false');
  });

  test('the language choice offers system, Turkish, English and switches the texts', async () => {
    await renderTab();
    expect(options('.settings-locale-select')).toEqual(['System language', 'Türkçe', 'English']);
    fireEvent.change(document.querySelector('.settings-locale-select') as Element, {
      target: { value: 'tr' },
    });
    expect(settingsStore.getState().localePreference).toBe('tr');
    expect(screen.queryByText('Input')).toBeNull();
    settingsStore.getState().setLocalePreference('system');
  });
});

describe('voice tab: push-to-talk shortcut', () => {
  beforeEach(() => {
    useDevices({});
  });

  function capture(): HTMLButtonElement {
    return document.querySelector('.settings-shortcut-capture') as HTMLButtonElement;
  }

  function status(): string | null {
    return document.querySelector('.settings-shortcut-status')?.textContent ?? null;
  }

  async function pushToTalkMode(): Promise<void> {
    await renderTab();
    fireEvent.click(screen.getByRole('button', { name: 'Push-to-talk' }));
  }

  test('only shown in push-to-talk mode, with the formatted shortcut and the default hint', async () => {
    await renderTab();
    expect(capture()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Push-to-talk' }));
    expect(settingsStore.getState().voiceActivationMode).toBe('push-to-talk');
    expect(capture().textContent).toBe('Alt + Shift + V');
    expect(screen.getByText('Default shortcut: Alt + Shift + V.')).toBeTruthy();
  });

  test('a capture takes the keys before anyone else and stores the shortcut', async () => {
    await pushToTalkMode();
    const elsewhere = vi.fn();
    window.addEventListener('keydown', elsewhere);
    fireEvent.click(capture());
    expect(capture().className).toBe('settings-shortcut-capture is-active');
    expect(capture().textContent).toBe('Press the key combination now...');
    expect(document.activeElement).toBe(capture());

    const modifierOnly = new KeyboardEvent('keydown', {
      key: 'Shift',
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    act(() => {
      window.dispatchEvent(modifierOnly);
    });
    expect(modifierOnly.defaultPrevented).toBe(true);
    expect(status()).toBe('You need to add a primary key too.');
    expect(capture().className).toContain('is-active');

    act(() => {
      fireEvent.keyDown(window, { key: 'F12', ctrlKey: true, shiftKey: true });
    });
    expect(settingsStore.getState().pushToTalkShortcut).toBe('CommandOrControl+Shift+F12');
    expect(capture().className).toBe('settings-shortcut-capture');
    expect(capture().textContent).toBe('Ctrl + Shift + F12');
    expect(status()).toBeNull();
    expect(elsewhere).not.toHaveBeenCalled();

    // Not capturing any more: keys go their normal way.
    fireEvent.keyDown(window, { key: 'a' });
    expect(elsewhere).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', elsewhere);
  });

  test('Escape alone cancels; an unsupported key keeps capturing', async () => {
    await pushToTalkMode();
    fireEvent.click(capture());
    act(() => {
      fireEvent.keyDown(window, { key: 'Dead', altKey: true });
    });
    expect(status()).toBe('This key is not supported as a global shortcut.');
    expect(capture().className).toContain('is-active');
    act(() => {
      fireEvent.keyDown(window, { key: 'Escape' });
    });
    expect(status()).toBe('Shortcut capture cancelled.');
    expect(capture().className).toBe('settings-shortcut-capture');
    expect(settingsStore.getState().pushToTalkShortcut).toBe('Alt+Shift+V');
    // A new capture starts without the old message.
    fireEvent.click(capture());
    expect(status()).toBeNull();
  });

  test('losing the focus or leaving push-to-talk mode stops capturing', async () => {
    await pushToTalkMode();
    fireEvent.click(capture());
    fireEvent.blur(capture());
    expect(capture().className).toBe('settings-shortcut-capture');
    fireEvent.keyDown(window, { key: 'K', ctrlKey: true });
    expect(settingsStore.getState().pushToTalkShortcut).toBe('Alt+Shift+V');

    fireEvent.click(capture());
    fireEvent.click(screen.getByRole('button', { name: 'Open mic' }));
    fireEvent.keyDown(window, { key: 'K', ctrlKey: true });
    expect(settingsStore.getState().pushToTalkShortcut).toBe('Alt+Shift+V');
  });

  test('"Use default" restores the default shortcut', async () => {
    settingsStore.setState({ pushToTalkShortcut: 'CommandOrControl+K' });
    await pushToTalkMode();
    expect(capture().textContent).toBe('Ctrl + K');
    fireEvent.click(screen.getByRole('button', { name: 'Use default' }));
    expect(capture().textContent).toBe('Alt + Shift + V');
  });

  test.each([
    ['registered', null, 'The shortcut is registered in the desktop app.'],
    [
      'unsupported',
      'Global push-to-talk only works in the desktop app.',
      'Global push-to-talk only works in the desktop app.',
    ],
    [
      'error',
      'The shortcut could not be registered. Another app may already be using it.',
      'The shortcut could not be registered. Another app may already be using it.',
    ],
    ['error', null, null],
    ['idle', 'stale', null],
  ] as const)('registration %s (%s) shows %s', async (state, error, shown) => {
    settingsStore.getState().setPushToTalkRegistrationState(state, error);
    await pushToTalkMode();
    expect(status()).toBe(shown);
  });
});
