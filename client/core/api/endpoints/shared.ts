import { toSessionGrant } from '../../session/currentUser';
import type { SessionGrant } from '../../session/storedSession';
import type { VoiceParticipantEntry } from '../../types';
import { ApiError } from '../errors';
import type { VoiceJoinGrant } from '../models';

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Checks a session grant answer; a malformed one is an error, never a half-stored session. */
export function expectSessionGrant(response: unknown): SessionGrant {
  const grant = toSessionGrant(response);
  if (!grant) throw new ApiError('invalid-response', 200, null);
  return grant;
}

function toParticipants(value: unknown): VoiceParticipantEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is VoiceParticipantEntry => isRecord(entry) && typeof entry.userId === 'string',
  );
}

/**
 * Reads a voice join grant. `canPublishMicrophone` is true when absent;
 * `canShareScreen` takes `screenShareDefault` when absent (true for a channel,
 * false for a conversation).
 */
export function toVoiceJoinGrant(response: unknown, screenShareDefault: boolean): VoiceJoinGrant {
  if (
    !isRecord(response) ||
    typeof response.token !== 'string' ||
    typeof response.url !== 'string'
  ) {
    throw new ApiError('invalid-response', 200, null);
  }
  return {
    ...response,
    token: response.token,
    url: response.url,
    participants: toParticipants(response.participants),
    canPublishMicrophone:
      typeof response.canPublishMicrophone === 'boolean' ? response.canPublishMicrophone : true,
    canShareScreen:
      typeof response.canShareScreen === 'boolean' ? response.canShareScreen : screenShareDefault,
  };
}

/** The body fields of a message's link preview: each present only when it applies. */
export function linkPreviewFields(request: {
  linkPreview?: unknown;
  suppressLinkPreview?: boolean;
}): Record<string, unknown> {
  return {
    ...(request.linkPreview ? { linkPreview: request.linkPreview } : {}),
    ...(request.suppressLinkPreview === true ? { suppressLinkPreview: true } : {}),
  };
}

/** `name` only when it holds more than blanks. */
export function optionalName(name: string | null | undefined): { name?: string } {
  return name && name.trim() !== '' ? { name } : {};
}
