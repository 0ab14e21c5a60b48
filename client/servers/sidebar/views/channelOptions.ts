// The fixed choices of the sidebar's channel menus and dialogs.
import type { ChannelMuteUntil, NotificationLevel } from '../../../core/api/models';
import type { Translate } from '../../../core/i18n';

/** Slow mode values offered, in seconds. */
export const SLOWMODE_VALUES = [
  0, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600,
] as const;

/** Longest short description of a channel. */
export const TOPIC_LIMIT = 120;

/** The label of a slow mode value: off, seconds, minutes or hours. */
export function slowmodeLabel(seconds: number, t: Translate): string {
  if (seconds <= 0) return t('channelSidebar.modal.slowmodeOff');
  if (seconds < 60) return t('channelSidebar.modal.slowmodeSeconds', { count: seconds });
  if (seconds < 3600) {
    return t('channelSidebar.modal.slowmodeMinutes', { count: Math.round(seconds / 60) });
  }
  return t('channelSidebar.modal.slowmodeHours', { count: Math.round(seconds / 3600) });
}

export const NOTIFICATION_LEVELS: readonly NotificationLevel[] = [
  'Default',
  'AllMessages',
  'MentionsOnly',
  'Nothing',
];

/** Mute durations in minutes: 0 unmutes, −1 mutes without end. */
export const MUTE_DURATIONS = [
  { key: 'm15', minutes: 15 },
  { key: 'h1', minutes: 60 },
  { key: 'h8', minutes: 480 },
  { key: 'd1', minutes: 1440 },
  { key: 'forever', minutes: -1 },
  { key: 'clear', minutes: 0 },
] as const;

export type MuteKey = (typeof MUTE_DURATIONS)[number]['key'];

/** What the mute request carries for a duration. */
export function muteUntil(minutes: number, nowMs: number = Date.now()): ChannelMuteUntil {
  if (minutes === 0) return null;
  if (minutes < 0) return 'forever';
  return new Date(nowMs + minutes * 60_000).toISOString();
}
