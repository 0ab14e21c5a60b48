// The two records that outlive a page: the session to rejoin after a reload
// (session storage) and the leave notices still owed to the service (local
// storage). Unreadable values read as nothing; failed writes are skipped.
import {
  getLocalStorage,
  getSessionStorage,
  readStorageItem,
  removeStorageItem,
  writeStorageItem,
} from '../core/settings/storage';
import { LOCAL_STORAGE_KEYS, SESSION_STORAGE_KEYS } from '../core/settings/storageKeys';
import type { VoiceScope } from './voiceStore';

export interface VoiceResumeRecord {
  scope: VoiceScope;
  roomId: string;
  serverId: string | null;
}

export interface PendingVoiceLeave {
  scope: VoiceScope;
  roomId: string;
}

function isScope(value: unknown): value is VoiceScope {
  return value === 'channel' || value === 'conversation';
}

function nonBlank(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

export function parseResumeRecord(text: string | null): VoiceResumeRecord | null {
  const value = parse(text);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (!isScope(record.scope) || !nonBlank(record.roomId)) return null;
  return {
    scope: record.scope,
    roomId: record.roomId,
    serverId: nonBlank(record.serverId) ? record.serverId : null,
  };
}

export function readResumeRecord(): VoiceResumeRecord | null {
  return parseResumeRecord(readStorageItem(getSessionStorage(), SESSION_STORAGE_KEYS.voiceResume));
}

export function writeResumeRecord(record: VoiceResumeRecord): void {
  writeStorageItem(getSessionStorage(), SESSION_STORAGE_KEYS.voiceResume, JSON.stringify(record));
}

export function clearResumeRecord(): void {
  removeStorageItem(getSessionStorage(), SESSION_STORAGE_KEYS.voiceResume);
}

export function parsePendingLeaves(text: string | null): PendingVoiceLeave[] {
  const value = parse(text);
  if (!Array.isArray(value)) return [];
  const list: PendingVoiceLeave[] = [];
  for (const item of value as unknown[]) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const entry = item as Record<string, unknown>;
    if (!isScope(entry.scope) || !nonBlank(entry.roomId)) continue;
    list.push({ scope: entry.scope, roomId: entry.roomId });
  }
  return list;
}

export function readPendingLeaves(): PendingVoiceLeave[] {
  return parsePendingLeaves(
    readStorageItem(getLocalStorage(), LOCAL_STORAGE_KEYS.voicePendingLeaves),
  );
}

export function writePendingLeaves(list: PendingVoiceLeave[]): void {
  const storage = getLocalStorage();
  if (list.length === 0) {
    removeStorageItem(storage, LOCAL_STORAGE_KEYS.voicePendingLeaves);
    return;
  }
  writeStorageItem(storage, LOCAL_STORAGE_KEYS.voicePendingLeaves, JSON.stringify(list));
}
