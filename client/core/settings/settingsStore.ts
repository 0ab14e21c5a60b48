import { createStore, type StoreApi } from 'zustand/vanilla';
import { bindHook } from '../stores/bindHook';
import { withKey, withoutKey } from '../stores/maps';
import { getLocalStorage, readStorageItem, resolveStorage, writeStorageItem } from './storage';
import { LOCAL_STORAGE_KEYS } from './storageKeys';

export type LocalePreference = 'system' | 'en' | 'tr';
export type VoiceActivationMode = 'open-mic' | 'push-to-talk';
export type PushToTalkRegistrationStatus = 'idle' | 'registered' | 'error' | 'unsupported';

/** The fields written to storage. */
export interface PersistedSettings {
  localePreference: LocalePreference;
  micDeviceId: string | null;
  outputDeviceId: string | null;
  noiseSuppressionEnabled: boolean;
  echoCancellationEnabled: boolean;
  autoGainControlEnabled: boolean;
  inputGain: number;
  outputVolume: number;
  roomSoundEffectsVolume: number;
  /** Server id → user ids muted for this user only. */
  localMutedUsersByServer: Record<string, string[]>;
  /** Server id → (user id → playback volume in percent); missing means 100. */
  memberVolumesByServer: Record<string, Record<string, number>>;
  voiceActivationMode: VoiceActivationMode;
  pushToTalkShortcut: string;
}

export interface SettingsState extends PersistedSettings {
  pushToTalkRegistrationStatus: PushToTalkRegistrationStatus;
  pushToTalkRegistrationError: string | null;
}

export interface SettingsActions {
  setLocalePreference: (value: LocalePreference) => void;
  setMicDeviceId: (value: string | null) => void;
  setOutputDeviceId: (value: string | null) => void;
  setNoiseSuppressionEnabled: (value: boolean) => void;
  setEchoCancellationEnabled: (value: boolean) => void;
  setAutoGainControlEnabled: (value: boolean) => void;
  setInputGain: (value: number) => void;
  setOutputVolume: (value: number) => void;
  setVoiceActivationMode: (value: VoiceActivationMode) => void;
  setPushToTalkShortcut: (value: string) => void;
  setRoomSoundEffectsVolume: (value: number) => void;
  setMemberLocallyMuted: (serverId: string, userId: string, muted: boolean) => void;
  setMemberVolume: (serverId: string, userId: string, volume: number) => void;
  setPushToTalkRegistrationState: (
    status: PushToTalkRegistrationStatus,
    error?: string | null,
  ) => void;
}

export type SettingsStore = SettingsState & SettingsActions;

export const SETTINGS_VERSION = 0;
export const DEFAULT_MEMBER_VOLUME = 100;

export function defaultPersistedSettings(): PersistedSettings {
  return {
    localePreference: 'system',
    micDeviceId: null,
    outputDeviceId: null,
    noiseSuppressionEnabled: true,
    echoCancellationEnabled: true,
    autoGainControlEnabled: false,
    inputGain: 100,
    outputVolume: 100,
    roomSoundEffectsVolume: 50,
    localMutedUsersByServer: {},
    memberVolumesByServer: {},
    voiceActivationMode: 'open-mic',
    pushToTalkShortcut: 'Alt+Shift+V',
  };
}

const PERSISTED_FIELDS = Object.keys(defaultPersistedSettings()) as (keyof PersistedSettings)[];

export function normalizeRoomSoundEffectsVolume(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 50;
  return Math.min(100, Math.max(0, Math.round(value)));
}

export function normalizeMemberVolume(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_MEMBER_VOLUME;
  return Math.min(200, Math.max(0, Math.round(value)));
}

/** A member's playback volume; a missing entry reads as 100. */
export function memberVolume(
  volumes: PersistedSettings['memberVolumesByServer'],
  serverId: string,
  userId: string,
): number {
  return volumes[serverId]?.[userId] ?? DEFAULT_MEMBER_VOLUME;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isBoolean = (value: unknown): value is boolean => typeof value === 'boolean';
const isFiniteNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);
const isTextOrNull = (value: unknown): value is string | null =>
  value === null || typeof value === 'string';

function readMutedUsers(value: unknown): Record<string, string[]> | undefined {
  if (!isRecord(value)) return undefined;
  const result: Record<string, string[]> = {};
  for (const [serverId, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue;
    const users = list.filter((userId): userId is string => typeof userId === 'string');
    if (users.length > 0) result[serverId] = [...new Set(users)];
  }
  return result;
}

function readMemberVolumes(value: unknown): Record<string, Record<string, number>> | undefined {
  if (!isRecord(value)) return undefined;
  const result: Record<string, Record<string, number>> = {};
  for (const [serverId, volumes] of Object.entries(value)) {
    if (!isRecord(volumes)) continue;
    const entries: Record<string, number> = {};
    for (const [userId, volume] of Object.entries(volumes)) {
      if (isFiniteNumber(volume)) entries[userId] = normalizeMemberVolume(volume);
    }
    if (Object.keys(entries).length > 0) result[serverId] = entries;
  }
  return result;
}

/** Reads one stored field; undefined when the stored value has the wrong type. */
const FIELD_READERS: {
  [K in keyof PersistedSettings]: (value: unknown) => PersistedSettings[K] | undefined;
} = {
  localePreference: (value) =>
    value === 'system' || value === 'en' || value === 'tr' ? value : undefined,
  micDeviceId: (value) => (isTextOrNull(value) ? value : undefined),
  outputDeviceId: (value) => (isTextOrNull(value) ? value : undefined),
  noiseSuppressionEnabled: (value) => (isBoolean(value) ? value : undefined),
  echoCancellationEnabled: (value) => (isBoolean(value) ? value : undefined),
  autoGainControlEnabled: (value) => (isBoolean(value) ? value : undefined),
  inputGain: (value) => (isFiniteNumber(value) ? value : undefined),
  outputVolume: (value) => (isFiniteNumber(value) ? value : undefined),
  roomSoundEffectsVolume: (value) =>
    isFiniteNumber(value) ? normalizeRoomSoundEffectsVolume(value) : undefined,
  localMutedUsersByServer: readMutedUsers,
  memberVolumesByServer: readMemberVolumes,
  voiceActivationMode: (value) =>
    value === 'open-mic' || value === 'push-to-talk' ? value : undefined,
  pushToTalkShortcut: (value) => (typeof value === 'string' ? value : undefined),
};

export interface SettingsLogger {
  warn: (...args: unknown[]) => void;
}

/**
 * Reads the stored settings over the defaults. Only version 0 is understood;
 * each stored field replaces its default whole, and a field of the wrong type
 * is skipped on its own. Never throws.
 */
export function readStoredSettings(
  text: string | null,
  logger: SettingsLogger = console,
): PersistedSettings {
  const settings = defaultPersistedSettings();
  if (text === null) return settings;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    logger.warn('[settings] stored settings are not valid JSON; using defaults');
    return settings;
  }
  if (!isRecord(stored) || !isRecord(stored.state)) {
    logger.warn('[settings] stored settings have an unexpected shape; using defaults');
    return settings;
  }
  if (stored.version !== SETTINGS_VERSION) {
    logger.warn(`[settings] stored settings version ${String(stored.version)} ignored`);
    return settings;
  }
  const state = stored.state;
  const target = settings as unknown as Record<string, unknown>;
  for (const field of PERSISTED_FIELDS) {
    if (!Object.hasOwn(state, field)) continue;
    const value = FIELD_READERS[field](state[field]);
    if (value === undefined) {
      logger.warn(`[settings] stored field ${field} has the wrong type; default kept`);
    } else {
      target[field] = value;
    }
  }
  return settings;
}

export function persistedSettingsOf(state: SettingsState): PersistedSettings {
  const result = {} as Record<string, unknown>;
  for (const field of PERSISTED_FIELDS) result[field] = state[field];
  return result as unknown as PersistedSettings;
}

export interface SettingsStoreOptions {
  /** The storage to use; null or a throwing accessor means memory only. */
  storage?: () => Storage | null;
  logger?: SettingsLogger;
}

export function createSettingsStore(options: SettingsStoreOptions = {}): StoreApi<SettingsStore> {
  const access = options.storage ?? getLocalStorage;
  const storage = () => resolveStorage(access);
  const logger = options.logger ?? console;
  const key = LOCAL_STORAGE_KEYS.settings;

  const initial = readStoredSettings(readStorageItem(storage(), key), logger);

  const store = createStore<SettingsStore>()((set) => ({
    ...initial,
    pushToTalkRegistrationStatus: 'idle',
    pushToTalkRegistrationError: null,
    setLocalePreference: (localePreference) => set({ localePreference }),
    setMicDeviceId: (micDeviceId) => set({ micDeviceId }),
    setOutputDeviceId: (outputDeviceId) => set({ outputDeviceId }),
    setNoiseSuppressionEnabled: (noiseSuppressionEnabled) => set({ noiseSuppressionEnabled }),
    setEchoCancellationEnabled: (echoCancellationEnabled) => set({ echoCancellationEnabled }),
    setAutoGainControlEnabled: (autoGainControlEnabled) => set({ autoGainControlEnabled }),
    setInputGain: (inputGain) => set({ inputGain }),
    setOutputVolume: (outputVolume) => set({ outputVolume }),
    setVoiceActivationMode: (voiceActivationMode) => set({ voiceActivationMode }),
    setPushToTalkShortcut: (pushToTalkShortcut) => set({ pushToTalkShortcut }),
    setRoomSoundEffectsVolume: (value) =>
      set({ roomSoundEffectsVolume: normalizeRoomSoundEffectsVolume(value) }),
    setMemberLocallyMuted: (serverId, userId, muted) =>
      set((state) => {
        const held = state.localMutedUsersByServer[serverId] ?? [];
        const list = muted
          ? held.includes(userId)
            ? held
            : [...held, userId]
          : held.filter((id) => id !== userId);
        return {
          localMutedUsersByServer:
            list.length === 0
              ? withoutKey(state.localMutedUsersByServer, serverId)
              : withKey(state.localMutedUsersByServer, serverId, list),
        };
      }),
    setMemberVolume: (serverId, userId, volume) =>
      set((state) => {
        const value = normalizeMemberVolume(volume);
        const held = state.memberVolumesByServer[serverId] ?? {};
        // 100 is the default, so it is not stored.
        const volumes =
          value === DEFAULT_MEMBER_VOLUME ? withoutKey(held, userId) : withKey(held, userId, value);
        return {
          memberVolumesByServer:
            Object.keys(volumes).length === 0
              ? withoutKey(state.memberVolumesByServer, serverId)
              : withKey(state.memberVolumesByServer, serverId, volumes),
        };
      }),
    setPushToTalkRegistrationState: (status, error = null) =>
      set({ pushToTalkRegistrationStatus: status, pushToTalkRegistrationError: error ?? null }),
  }));

  // Every change writes the persisted fields back as a whole.
  store.subscribe((state) => {
    const record = JSON.stringify({ state: persistedSettingsOf(state), version: SETTINGS_VERSION });
    if (!writeStorageItem(storage(), key, record)) {
      logger.warn('[settings] storage unavailable; settings are kept in memory only');
    }
  });

  return store;
}

export const settingsStore = createSettingsStore();
export const useSettingsStore = bindHook(settingsStore);
