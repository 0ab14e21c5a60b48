import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsStore } from '../../core/settings/settingsStore';
import { connectPushToTalk } from '../../voice/pushToTalk';
import { installFakeHost } from '../testHost';
import { GLOBAL_SHORTCUT_EVENT, startPushToTalk } from './pushToTalkShortcut';

describe('PushToTalkShortcut', () => {
  let held: Set<string>;
  let refused: Set<string>;
  let isSupported: boolean;
  let host: ReturnType<typeof installFakeHost>;
  let active: boolean[];
  let stop: (() => void) | null = null;

  const status = () => {
    const state = settingsStore.getState();
    return [state.pushToTalkRegistrationStatus, state.pushToTalkRegistrationError];
  };
  const registrations = () =>
    host.invoke.mock.calls
      .filter(([name]) => name === 'global_shortcut_register')
      .map(([, args]) => args?.shortcut);

  beforeEach(() => {
    held = new Set();
    refused = new Set();
    isSupported = true;
    active = [];
    connectPushToTalk({ setPushToTalkActive: (pressed) => void active.push(pressed) });
    settingsStore.getState().setVoiceActivationMode('open-mic');
    settingsStore.getState().setPushToTalkShortcut('Alt+Shift+V');
    host = installFakeHost((name, args) => {
      const shortcut = String(args.shortcut);
      switch (name) {
        case 'global_shortcut_supported':
          return isSupported;
        case 'global_shortcut_register':
          if (refused.has(shortcut)) throw 'another program already uses this shortcut';
          held.add(shortcut);
          return null;
        case 'global_shortcut_unregister':
          held.delete(shortcut);
          return null;
        case 'global_shortcut_is_registered':
          return held.has(shortcut);
        default:
          return null;
      }
    });
  });
  afterEach(() => {
    stop?.();
    stop = null;
    host.remove();
    connectPushToTalk(null);
  });

  it('registers only in push-to-talk mode and follows presses and releases in order', async () => {
    stop = startPushToTalk();
    await vi.waitFor(() => expect(status()).toEqual(['idle', null]));
    expect(held.size).toBe(0);

    settingsStore.getState().setVoiceActivationMode('push-to-talk');
    await vi.waitFor(() => expect(status()).toEqual(['registered', null]));
    expect([...held]).toEqual(['Alt+Shift+V']);
    active = [];

    for (const state of ['Pressed', 'Released', 'Pressed', 'Released']) {
      host.emit(GLOBAL_SHORTCUT_EVENT, { shortcut: 'Alt+Shift+V', state });
    }
    // Another shortcut's events are not ours.
    host.emit(GLOBAL_SHORTCUT_EVENT, { shortcut: 'F8', state: 'Pressed' });
    expect(active).toEqual([true, false, true, false]);

    settingsStore.getState().setVoiceActivationMode('open-mic');
    await vi.waitFor(() => expect(status()).toEqual(['idle', null]));
    expect(held.size).toBe(0);
    expect(active[active.length - 1]).toBe(false);
  });

  it('applies quick changes by one more pass, registering only the last', async () => {
    settingsStore.getState().setVoiceActivationMode('push-to-talk');
    stop = startPushToTalk();
    settingsStore.getState().setPushToTalkShortcut('F7');
    settingsStore.getState().setPushToTalkShortcut('CommandOrControl+F8');
    await vi.waitFor(() => expect([...held]).toEqual(['CommandOrControl+F8']));
    expect(status()).toEqual(['registered', null]);
    expect(registrations()).not.toContain('F7');
  });

  it('reports a refused or empty shortcut and an unsupported desktop', async () => {
    settingsStore.getState().setVoiceActivationMode('push-to-talk');
    refused.add('Alt+Shift+V');
    stop = startPushToTalk();
    await vi.waitFor(() =>
      expect(status()).toEqual([
        'error',
        'The shortcut could not be registered. Another app may already be using it.',
      ]),
    );
    settingsStore.getState().setPushToTalkShortcut('  ');
    await vi.waitFor(() =>
      expect(status()).toEqual(['error', 'Choose a shortcut for push-to-talk.']),
    );
    isSupported = false;
    settingsStore.getState().setPushToTalkShortcut('F9');
    await vi.waitFor(() => expect(status()[0]).toBe('unsupported'));
    expect(held.size).toBe(0);
  });

  it('is unsupported outside the desktop app', () => {
    host.remove();
    stop = startPushToTalk();
    expect(status()).toEqual(['unsupported', 'Global push-to-talk only works in the desktop app.']);
    stop();
    stop = null;
    expect(status()).toEqual(['idle', null]);
  });
});
