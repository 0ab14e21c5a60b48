// The reaction calls a user makes from the bar and the details dialog: each
// stores the answer's list (or one worked out locally) and reports failures.
import { getApiErrorText } from '../../core/api';
import { toast } from '../../core/stores';
import type { Reaction } from '../../core/types';
import {
  applyOwnReaction,
  reactionListOf,
  requestEmoji,
  type PickedEmoji,
  type ReactionChange,
} from './reactionList';
import type { ReactionOps } from './reactionScope';

/**
 * Adds or removes the user's own reaction. `fallback` is the list to work
 * from when the store no longer holds the message. Resolves to success.
 */
export async function changeOwnReaction(
  ops: ReactionOps,
  messageId: string,
  emoji: PickedEmoji,
  change: ReactionChange,
  fallback: readonly Reaction[],
): Promise<boolean> {
  try {
    const body = requestEmoji(emoji);
    const response =
      change === 'add' ? await ops.add(messageId, body) : await ops.remove(messageId, body);
    // Read the list only now: other answers or hub updates may have landed meanwhile.
    const list =
      reactionListOf(response) ?? applyOwnReaction(ops.held(messageId) ?? fallback, emoji, change);
    ops.store(messageId, list);
    return true;
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.reactionApplyFailed'));
    return false;
  }
}

/**
 * Removes one user's reaction from the details list. Where the scope has no
 * per-user removal (conversations) only the user's own can go, the usual way.
 */
export async function removeListedReaction(
  ops: ReactionOps,
  messageId: string,
  emoji: PickedEmoji,
  user: { userId: string; isCurrentUser: boolean },
  fallback: readonly Reaction[],
): Promise<boolean> {
  try {
    const body = requestEmoji(emoji);
    let response: unknown;
    if (ops.removeUser) response = await ops.removeUser(messageId, user.userId, body);
    else if (user.isCurrentUser) response = await ops.remove(messageId, body);
    else return false;
    const list = reactionListOf(response);
    if (list) ops.store(messageId, list);
    else if (user.isCurrentUser) {
      ops.store(messageId, applyOwnReaction(ops.held(messageId) ?? fallback, emoji, 'remove'));
    }
    // Another user's removal without a list: the hub's update brings the new one.
    return true;
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.reactionRemoveFailed'));
    return false;
  }
}

export async function clearAllReactions(ops: ReactionOps, messageId: string): Promise<boolean> {
  try {
    await ops.clearAll(messageId);
    ops.store(messageId, []);
    return true;
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.reactionsClearFailed'));
    return false;
  }
}
