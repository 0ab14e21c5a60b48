// Pure helpers over a message's reaction list: naming an emoji, matching
// entries, and working out the new list when the service answered without one.
import type { ReactionEmoji } from '../../core/api';
import type { CustomEmoji, Reaction } from '../../core/types';

/** An emoji a user reacts with: Unicode text or one of the custom emoji. */
export type PickedEmoji =
  { kind: 'unicode'; unicodeEmoji: string } | { kind: 'custom'; customEmoji: CustomEmoji };

export type ReactionChange = 'add' | 'remove';

export function unicodeEmoji(text: string): PickedEmoji {
  return { kind: 'unicode', unicodeEmoji: text };
}

/** The emoji of a list entry; null when the entry names none. */
export function emojiOfReaction(reaction: Reaction): PickedEmoji | null {
  if (reaction.kind === 'custom') {
    return reaction.customEmoji ? { kind: 'custom', customEmoji: reaction.customEmoji } : null;
  }
  return reaction.unicodeEmoji ? unicodeEmoji(reaction.unicodeEmoji) : null;
}

/** The request body naming the emoji. */
export function requestEmoji(emoji: PickedEmoji): ReactionEmoji {
  return emoji.kind === 'custom'
    ? { customEmojiId: emoji.customEmoji.id }
    : { unicodeEmoji: emoji.unicodeEmoji };
}

/** A key that tells emoji apart, for in-flight bookkeeping. */
export function emojiKey(emoji: PickedEmoji): string {
  return emoji.kind === 'custom'
    ? `custom:${emoji.customEmoji.id}`
    : `unicode:${emoji.unicodeEmoji}`;
}

/** The name people see for a reaction: the custom emoji's name, else its text, else "emoji". */
export function reactionName(reaction: Reaction): string {
  return reaction.customEmoji?.name || reaction.unicodeEmoji || 'emoji';
}

/** Unicode entries match by text, custom ones by the custom emoji's id. */
export function matchesEmoji(reaction: Reaction, emoji: PickedEmoji): boolean {
  if (emoji.kind === 'custom') return reaction.customEmoji?.id === emoji.customEmoji.id;
  return reaction.kind !== 'custom' && reaction.unicodeEmoji === emoji.unicodeEmoji;
}

/** Reactions still worth a pill. */
export function shownReactions(reactions: readonly Reaction[] | null | undefined): Reaction[] {
  return (reactions ?? []).filter((reaction) => reaction.count > 0);
}

export function hasReacted(reactions: readonly Reaction[], emoji: PickedEmoji): boolean {
  return reactions.some(
    (reaction) => matchesEmoji(reaction, emoji) && reaction.reactedByCurrentUser,
  );
}

/** The list in a reaction answer, or null when the answer carries none. */
export function reactionListOf(response: unknown): Reaction[] | null {
  if (typeof response !== 'object' || response === null) return null;
  const list = (response as { reactions?: unknown }).reactions;
  return Array.isArray(list) ? (list as Reaction[]) : null;
}

/**
 * The list after the signed-in user added or removed `emoji`, for an answer
 * that carried no list of its own.
 */
export function applyOwnReaction(
  reactions: readonly Reaction[],
  emoji: PickedEmoji,
  change: ReactionChange,
): Reaction[] {
  const index = reactions.findIndex((reaction) => matchesEmoji(reaction, emoji));
  if (index < 0) {
    if (change === 'remove') return [...reactions];
    return [
      ...reactions,
      emoji.kind === 'custom'
        ? {
            key: emoji.customEmoji.id,
            kind: 'custom',
            customEmoji: emoji.customEmoji,
            count: 1,
            reactedByCurrentUser: true,
          }
        : {
            key: emoji.unicodeEmoji,
            kind: 'unicode',
            unicodeEmoji: emoji.unicodeEmoji,
            count: 1,
            reactedByCurrentUser: true,
          },
    ];
  }
  const entry = reactions[index];
  const count =
    change === 'remove'
      ? Math.max(0, entry.count - 1)
      : entry.reactedByCurrentUser
        ? entry.count
        : entry.count + 1;
  if (count === 0) return reactions.filter((_, position) => position !== index);
  const next = [...reactions];
  next[index] = { ...entry, count, reactedByCurrentUser: change === 'add' };
  return next;
}
