import type { IdMap } from '../stores';
import type { ConversationSummary } from '../types';

function activityOf(summary: ConversationSummary): number {
  const time = Date.parse(summary.lastMessageAt ?? summary.updatedAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/** Conversations newest first, by last message (or last update); ties keep their order. */
export function sortConversations(
  summaries: IdMap<ConversationSummary> | ConversationSummary[],
): ConversationSummary[] {
  const list = Array.isArray(summaries) ? [...summaries] : Object.values(summaries);
  return list.sort((a, b) => activityOf(b) - activityOf(a) || 0);
}

export interface ConversationSelection {
  selectedConversationId: string | null;
  selectedDirectConversationId: string | null;
  hasDirectContact: boolean;
  hasSelectedFriend: boolean;
}

/**
 * What the selection follow-up does: the conversation id to select, null to
 * clear it, or undefined to leave the selection alone.
 */
export function followUpSelection(
  sorted: ConversationSummary[],
  selection: ConversationSelection,
): string | null | undefined {
  if (selection.hasDirectContact) {
    const id = selection.selectedDirectConversationId;
    return id && id !== selection.selectedConversationId ? id : undefined;
  }
  // A friend chosen in the social panel is a selection of its own.
  if (selection.hasSelectedFriend) return undefined;
  if (sorted.length === 0) return selection.selectedConversationId === null ? undefined : null;
  const selected = selection.selectedConversationId;
  if (selected !== null && sorted.some((summary) => summary.id === selected)) return undefined;
  return sorted[0].id;
}
