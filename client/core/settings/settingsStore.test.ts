import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createSettingsStore,
  defaultPersistedSettings,
  memberVolume,
  readStoredSettings,
} from './settingsStore';
import { LOCAL_STORAGE_KEYS, SESSION_STORAGE_KEYS } from './storageKeys';

const KEY = 'murvane-settings';

function quietLogger() {
  return { warn: vi.fn() };
}

afterEach(() => localStorage.clear());

describe('storage keys', () => {
  it('lists every key the client uses', () => {
    expect(Object.values(LOCAL_STORAGE_KEYS).sort()).toEqual([
      'accessToken',
      'murvane-settings',
      'murvane.voice.pendingLeaves',
      'presencePreference',
      'refreshToken',
      'user',
    ]);
    expect(Object.values(SESSION_STORAGE_KEYS)).toEqual(['murvane.voice.resume']);
  });
});

describe('reading stored settings', () => {
  it('round-trips every persisted field through storage', () => {
    const first = createSettingsStore({ logger: quietLogger() });
    const s = first.getState();
    s.setLocalePreference('en');
    s.setMicDeviceId('mic-1');
    s.setNoiseSuppressionEnabled(false);
    s.setInputGain(130);
    s.setRoomSoundEffectsVolume(70);
    s.setMemberLocallyMuted('s1', 'u1', true);
    s.setMemberVolume('s1', 'u2', 150);
    s.setVoiceActivationMode('push-to-talk');
    s.setPushToTalkShortcut('Ctrl+K');
    s.setPushToTalkRegistrationState('error', 'taken');

    const stored = JSON.parse(localStorage.getItem(KEY) ?? '{}');
    expect(stored.version).toBe(0);
    expect(Object.keys(stored.state)).toHaveLength(13);
    expect(stored.state).not.toHaveProperty('pushToTalkRegistrationStatus');

    const second = createSettingsStore({ logger: quietLogger() }).getState();
    expect(second).toMatchObject({
      localePreference: 'en',
      micDeviceId: 'mic-1',
      noiseSuppressionEnabled: false,
      inputGain: 130,
      roomSoundEffectsVolume: 70,
      localMutedUsersByServer: { s1: ['u1'] },
      memberVolumesByServer: { s1: { u2: 150 } },
      voiceActivationMode: 'push-to-talk',
      pushToTalkShortcut: 'Ctrl+K',
      // The registration fields start afresh.
      pushToTalkRegistrationStatus: 'idle',
      pushToTalkRegistrationError: null,
    });
  });

  it('a record without the shortcut restores the rest and uses the default', () => {
    const state: Record<string, unknown> = { ...defaultPersistedSettings(), outputVolume: 40 };
    delete state.pushToTalkShortcut;
    localStorage.setItem(KEY, JSON.stringify({ state, version: 0 }));
    const settings = createSettingsStore({ logger: quietLogger() }).getState();
    expect(settings.outputVolume).toBe(40);
    expect(settings.pushToTalkShortcut).toBe('Alt+Shift+V');
  });

  it.each([
    ['invalid JSON', '{not json'],
    ['another version', JSON.stringify({ state: { inputGain: 5 }, version: 1 })],
    ['no version', JSON.stringify({ state: { inputGain: 5 } })],
    ['a list', '[1,2]'],
    ['a state that is not an object', JSON.stringify({ state: 'x', version: 0 })],
  ])('%s leaves the defaults and warns', (_name, text) => {
    const logger = quietLogger();
    expect(readStoredSettings(text, logger)).toEqual(defaultPersistedSettings());
    expect(logger.warn).toHaveBeenCalled();
  });

  it('fields of the wrong type are skipped one by one', () => {
    const logger = quietLogger();
    const text = JSON.stringify({
      version: 0,
      state: {
        localePreference: 'de',
        micDeviceId: 7,
        noiseSuppressionEnabled: 'yes',
        inputGain: 80,
        roomSoundEffectsVolume: 400,
        localMutedUsersByServer: { s1: ['u1', 'u1', 3], s2: 'bad' },
        memberVolumesByServer: { s1: { u1: 250, u2: 'x' } },
        voiceActivationMode: 'always',
        pushToTalkShortcut: null,
      },
    });
    expect(readStoredSettings(text, logger)).toEqual({
      ...defaultPersistedSettings(),
      inputGain: 80,
      roomSoundEffectsVolume: 100,
      localMutedUsersByServer: { s1: ['u1'] },
      memberVolumesByServer: { s1: { u1: 200 } },
    });
    expect(logger.warn).toHaveBeenCalledTimes(5);
  });

  it('a stored map replaces the default whole', () => {
    const text = JSON.stringify({
      version: 0,
      state: { memberVolumesByServer: { s1: { u1: 10 } } },
    });
    expect(readStoredSettings(text).memberVolumesByServer).toEqual({ s1: { u1: 10 } });
  });

  it('storage that throws leaves the store in memory and warns at each change', () => {
    const throwing = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceeded');
      },
    } as unknown as Storage;
    const logger = quietLogger();
    const store = createSettingsStore({ storage: () => throwing, logger });
    expect(store.getState().inputGain).toBe(100);
    store.getState().setInputGain(90);
    store.getState().setOutputVolume(80);
    expect(store.getState()).toMatchObject({ inputGain: 90, outputVolume: 80 });
    expect(logger.warn).toHaveBeenCalledTimes(2);
  });
});

describe('settings actions', () => {
  it.each([
    [100, undefined],
    [250, 200],
    [-3, 0],
    [Number.NaN, undefined],
    [87.6, 88],
  ])('setMemberVolume(%s) stores %s', (volume, expected) => {
    const store = createSettingsStore({ storage: () => null, logger: quietLogger() });
    store.getState().setMemberVolume('s1', 'u1', volume);
    expect(store.getState().memberVolumesByServer.s1?.u1).toBe(expected);
    expect(memberVolume(store.getState().memberVolumesByServer, 's1', 'u1')).toBe(expected ?? 100);
  });

  it('a server whose last volume entry is removed is dropped', () => {
    const store = createSettingsStore({ storage: () => null, logger: quietLogger() });
    store.getState().setMemberVolume('s1', 'u1', 50);
    store.getState().setMemberVolume('s1', 'u1', 100);
    expect(store.getState().memberVolumesByServer).toEqual({});
  });

  it('local mutes keep one entry per user and drop empty servers', () => {
    const store = createSettingsStore({ storage: () => null, logger: quietLogger() });
    store.getState().setMemberLocallyMuted('s1', 'u1', true);
    store.getState().setMemberLocallyMuted('s1', 'u1', true);
    expect(store.getState().localMutedUsersByServer).toEqual({ s1: ['u1'] });
    store.getState().setMemberLocallyMuted('s1', 'u1', false);
    expect(store.getState().localMutedUsersByServer).toEqual({});
  });

  it.each([
    [Number.POSITIVE_INFINITY, 50],
    [Number.NaN, 50],
    [-10, 0],
    [101, 100],
    [33.5, 34],
  ])('setRoomSoundEffectsVolume(%s) gives %s', (value, expected) => {
    const store = createSettingsStore({ storage: () => null, logger: quietLogger() });
    store.getState().setRoomSoundEffectsVolume(value);
    expect(store.getState().roomSoundEffectsVolume).toBe(expected);
  });

  it('registration state defaults the error to null', () => {
    const store = createSettingsStore({ storage: () => null, logger: quietLogger() });
    store.getState().setPushToTalkRegistrationState('error', 'busy');
    store.getState().setPushToTalkRegistrationState('registered');
    expect(store.getState()).toMatchObject({
      pushToTalkRegistrationStatus: 'registered',
      pushToTalkRegistrationError: null,
    });
  });
});
