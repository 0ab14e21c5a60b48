// How conversations read on screen: titles, previews, times, the inbox's
// order and filters. Pure, so the inbox and the centre agree.
import { formatDateTime, lowerCase } from '../../core/i18n/format';
import type {
  ConversationLastMessage,
  ConversationMember,
  ConversationMessage,
  ConversationSummary,
} from '../../core/types';
import { inviteCodeOf } from './inviteToken';

export type InboxFilter = 'all' | 'direct' | 'group';

/** The other member of a direct conversation (the first member when none differs). */
export function otherMember(
  summary: ConversationSummary,
  currentUserId: string | null,
): ConversationMember | null {
  const members = summary.members ?? [];
  return members.find((member) => member.userId !== currentUserId) ?? members[0] ?? null;
}

/**
 * The title without its fallback: the name, the other member for a direct
 * conversation, the first three members for a group; null when none applies.
 */
export function conversationTitle(
  summary: ConversationSummary,
  currentUserId: string | null,
): string | null {
  const name = summary.name?.trim();
  if (name) return name;
  if (summary.type === 'direct') return otherMember(summary, currentUserId)?.displayName ?? null;
  const names = (summary.members ?? []).slice(0, 3).map((member) => member.displayName);
  return names.length > 0 ? names.join(', ') : null;
}

const PREVIEW_LIMIT = 56;

/** White space collapsed; past 56 characters, the first 55 without trailing spaces and "…". */
export function shortenPreview(text: string): string {
  const collapsed = text.replace(/\s+/g, ' ').trim();
  const chars = Array.from(collapsed);
  if (chars.length <= PREVIEW_LIMIT) return collapsed;
  return `${chars
    .slice(0, PREVIEW_LIMIT - 1)
    .join('')
    .trimEnd()}…`;
}

/** One-line text of a message's content: invite messages read as such. */
export function contentLine(content: string): string {
  return inviteCodeOf(content) !== null ? 'Sunucu daveti' : content;
}

export function previewOf(last: ConversationLastMessage): string {
  return shortenPreview(`${last.authorDisplayName}: ${contentLine(last.content)}`);
}

function timeOf(value: string | null | undefined): number {
  const time = value ? Date.parse(value) : Number.NaN;
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/**
 * The summary as the inbox should show it: a message held in the store that
 * is newer than the summary's last message (one that arrived live) takes its
 * place, so previews and the order follow the hub without a refetch.
 */
export function withHeldLastMessage(
  summary: ConversationSummary,
  held: readonly ConversationMessage[] | undefined,
): ConversationSummary {
  const newest = held && held.length > 0 ? held[held.length - 1] : null;
  if (!newest || newest.isDeleted) return summary;
  if (timeOf(newest.createdAt) <= timeOf(summary.lastMessageAt)) return summary;
  return {
    ...summary,
    lastMessageAt: newest.createdAt,
    lastMessage: {
      authorId: newest.authorId,
      authorDisplayName: newest.authorDisplayName,
      authorAvatarUrl: newest.authorAvatarUrl,
      content: newest.content,
    },
  };
}

/** The time of the inbox and the centre: numeric day, short month, two-digit hour and minute. */
export function shortStamp(value: string | null | undefined): string {
  if (!value || Number.isNaN(Date.parse(value))) return '';
  return formatDateTime(value, {
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** Keeps the chosen type, then those whose title and last message contain the query. */
export function filterConversations(
  sorted: ConversationSummary[],
  filter: InboxFilter,
  query: string,
  titleOf: (summary: ConversationSummary) => string,
): ConversationSummary[] {
  const needle = lowerCase(query.trim());
  return sorted.filter((summary) => {
    if (filter !== 'all' && summary.type !== filter) return false;
    if (needle === '') return true;
    const haystack = `${titleOf(summary)} ${summary.lastMessage?.content ?? ''}`;
    return lowerCase(haystack).includes(needle);
  });
}

/** Initials of a server: the first characters of its first two words, upper-cased. */
export function serverInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toLocaleUpperCase();
}
