// Readers for hub event payloads. The hub is outside input: every reader
// checks the fields it needs and answers null for anything unusable.
import type {
  ChannelMessage,
  ConversationMessage,
  Reaction,
  ServiceNotification,
  TypingEntry,
} from '../types';

export type PayloadRecord = Record<string, unknown>;

export function asRecord(value: unknown): PayloadRecord | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as PayloadRecord)
    : null;
}

/** Non-empty text, or undefined. */
export function idField(record: PayloadRecord, name: string): string | undefined {
  const value = record[name];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export function textField(record: PayloadRecord, name: string): string | undefined {
  const value = record[name];
  return typeof value === 'string' ? value : undefined;
}

/** Text or null when the field holds either; undefined when absent or of another type. */
export function nullableTextField(record: PayloadRecord, name: string): string | null | undefined {
  const value = record[name];
  return typeof value === 'string' || value === null ? value : undefined;
}

export function booleanField(record: PayloadRecord, name: string): boolean | undefined {
  const value = record[name];
  return typeof value === 'boolean' ? value : undefined;
}

function withMessageLists<M extends { attachments: unknown; reactions: unknown }>(
  record: PayloadRecord,
): M {
  // Views walk these lists; a message without them still shows.
  return {
    ...record,
    attachments: Array.isArray(record.attachments) ? record.attachments : [],
    reactions: Array.isArray(record.reactions) ? record.reactions : [],
  } as unknown as M;
}

function hasMessageBase(record: PayloadRecord): boolean {
  return (
    idField(record, 'id') !== undefined &&
    typeof record.authorId === 'string' &&
    typeof record.createdAt === 'string'
  );
}

export function readChannelMessage(value: unknown): ChannelMessage | null {
  const record = asRecord(value);
  if (!record || !hasMessageBase(record) || idField(record, 'channelId') === undefined) return null;
  return withMessageLists<ChannelMessage>(record);
}

export function readConversationMessage(value: unknown): ConversationMessage | null {
  const record = asRecord(value);
  if (!record || !hasMessageBase(record) || idField(record, 'conversationId') === undefined) {
    return null;
  }
  return withMessageLists<ConversationMessage>(record);
}

export function readReactions(value: unknown): Reaction[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((entry): entry is Reaction => {
    const record = asRecord(entry);
    return record !== null && typeof record.key === 'string';
  });
}

/** A typing entry in `scopeId`; null without a user id. */
export function readTypingEntry(record: PayloadRecord, scopeId: string): TypingEntry | null {
  const userId = idField(record, 'userId');
  if (!userId) return null;
  const username = textField(record, 'username') ?? '';
  const displayName = textField(record, 'displayName') || username;
  return { channelId: scopeId, userId, username, displayName };
}

export function readServiceNotification(value: unknown): ServiceNotification | null {
  const record = asRecord(value);
  if (!record || idField(record, 'id') === undefined) return null;
  return record as unknown as ServiceNotification;
}
