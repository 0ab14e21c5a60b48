/** The four presences the service knows. */
export const PRESENCE_VALUES = ['online', 'idle', 'dnd', 'offline'] as const;

export type Presence = (typeof PRESENCE_VALUES)[number];

/**
 * Presence as it arrives in a record. The service may send values the client
 * does not know; those count as `offline` wherever presence is shown or sorted.
 */
export type WirePresence = string;

export function isPresence(value: unknown): value is Presence {
  return typeof value === 'string' && (PRESENCE_VALUES as readonly string[]).includes(value);
}

export function normalizePresence(value: unknown): Presence {
  return isPresence(value) ? value : 'offline';
}

export interface PresenceDisplay {
  /** Text key of the presence name. */
  key: string;
  color: string;
}

const PRESENCE_DISPLAY: Readonly<Record<Presence, PresenceDisplay>> = {
  online: { key: 'presence.online', color: '#7bd3ff' },
  idle: { key: 'presence.idle', color: '#f6c760' },
  dnd: { key: 'presence.dnd', color: '#ff8f8f' },
  offline: { key: 'presence.offline', color: '#8e97ab' },
};

export function presenceDisplay(value: unknown): PresenceDisplay {
  return PRESENCE_DISPLAY[normalizePresence(value)];
}
