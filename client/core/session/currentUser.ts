import { normalizePresence, type CurrentUser } from '../types';
import type { SessionGrant } from './storedSession';

type UnknownRecord = Record<string, unknown>;

function isRecord(value: unknown): value is UnknownRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/**
 * Reads a current-user record, filling every missing or mistyped field with
 * its default. Fields the client does not know are kept. Null when the value
 * is not an object at all.
 */
export function toCurrentUser(value: unknown): CurrentUser | null {
  if (!isRecord(value)) return null;
  return {
    ...value,
    id: text(value.id),
    username: text(value.username),
    displayName: text(value.displayName),
    email: text(value.email),
    avatarUrl: textOrNull(value.avatarUrl),
    bannerUrl: textOrNull(value.bannerUrl),
    aboutMe: textOrNull(value.aboutMe),
    pronouns: textOrNull(value.pronouns),
    status: normalizePresence(value.status),
    isPlatformAdmin: value.isPlatformAdmin === true,
    allowDirectMessagesFromNonFriends: value.allowDirectMessagesFromNonFriends !== false,
  };
}

/**
 * Checks a session grant from the service: both tokens must be non-empty text
 * and the user an object. Null for anything else, so a malformed answer is a
 * failed sign-in rather than a broken stored session.
 */
export function toSessionGrant(value: unknown): SessionGrant | null {
  if (!isRecord(value)) return null;
  const { accessToken, refreshToken } = value;
  if (typeof accessToken !== 'string' || accessToken.trim() === '') return null;
  if (typeof refreshToken !== 'string' || refreshToken.trim() === '') return null;
  const user = toCurrentUser(value.user);
  if (!user) return null;
  return { user, accessToken, refreshToken };
}
