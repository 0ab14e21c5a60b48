// Reading the answer of the message search call. The service sends
// `{messages: [{message, excerpt}], beforeMessageId}`; older and other
// services answer with a bare list or name the list and the cursor otherwise,
// and each entry may be the message itself instead of a wrapper.
import { isRecord } from '../../core/api/endpoints/shared';
import type { Translate } from '../../core/i18n';
import type { ChannelMessage } from '../../core/types';
import { cutText } from '../content/messageText';

export interface SearchResult {
  message: ChannelMessage;
  excerpt: string;
}

export interface SearchPage {
  results: SearchResult[];
  /** The `beforeMessageId` of the next page; null on the last one. */
  nextCursor: string | null;
}

/** Content longer than this is cut for the excerpt… */
export const EXCERPT_LIMIT = 180;
/** …to this many characters, followed by "...". */
export const EXCERPT_CUT = 177;

const NO_PAGE: SearchPage = { results: [], nextCursor: null };

function isMessage(value: unknown): value is ChannelMessage {
  return isRecord(value) && typeof value.id === 'string';
}

// An empty cursor would ask for the first page again, so it counts as none.
function cursorText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function firstCursor(record: Record<string, unknown>, fields: readonly string[]): string | null {
  for (const field of fields) {
    const cursor = cursorText(record[field]);
    if (cursor !== null) return cursor;
  }
  return null;
}

/** The excerpt made from the message itself when the service sent none. */
export function messageExcerpt(message: ChannelMessage, t: Translate): string {
  const content = typeof message.content === 'string' ? message.content.trim() : '';
  if (content !== '') {
    return Array.from(content).length > EXCERPT_LIMIT
      ? `${cutText(content, EXCERPT_CUT)}...`
      : content;
  }
  const attachments = Array.isArray(message.attachments) ? message.attachments.length : 0;
  if (attachments > 0) return t('chat.attachmentCount', { count: attachments });
  return t('chat.contentUnavailable');
}

function toResult(entry: unknown, t: Translate): SearchResult | null {
  if (!isRecord(entry)) return null;
  // A wrapper carries the message under `message`; anything else must be one.
  const wrapped = 'message' in entry;
  const message = wrapped ? entry.message : entry;
  if (!isMessage(message)) return null;
  const given = wrapped ? entry.excerpt : undefined;
  const excerpt =
    typeof given === 'string' && given.trim() !== '' ? given : messageExcerpt(message, t);
  return { message, excerpt };
}

function toResults(list: unknown[], t: Translate): SearchResult[] {
  return list.flatMap((entry) => {
    const result = toResult(entry, t);
    return result ? [result] : [];
  });
}

function listOf(record: Record<string, unknown>): unknown[] {
  for (const field of ['results', 'messages', 'items']) {
    const value = record[field];
    if (Array.isArray(value)) return value;
  }
  return [];
}

/** The results and next cursor of any answer shape; an unknown shape is an empty last page. */
export function readSearchAnswer(answer: unknown, t: Translate): SearchPage {
  if (Array.isArray(answer)) return { results: toResults(answer, t), nextCursor: null };
  if (!isRecord(answer)) return NO_PAGE;
  if (Array.isArray(answer.messages)) {
    return {
      results: toResults(answer.messages, t),
      nextCursor: cursorText(answer.beforeMessageId),
    };
  }
  return {
    results: toResults(listOf(answer), t),
    nextCursor: firstCursor(answer, ['nextCursor', 'beforeMessageId', 'cursor']),
  };
}
