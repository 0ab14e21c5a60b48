// Which hover actions a message offers, in the order the bar shows them.
import type { MessageBase } from '../../core/types';

export type RowAction = 'reply' | 'pin' | 'react' | 'forward' | 'report' | 'edit' | 'delete';

export interface RowActionRights {
  isOwn: boolean;
  canManageMessages: boolean;
  canReact: boolean;
}

export function rowActions(
  message: Pick<MessageBase, 'isDeleted'>,
  { isOwn, canManageMessages, canReact }: RowActionRights,
): RowAction[] {
  const live = !message.isDeleted;
  const actions: RowAction[] = ['reply'];
  // A deleted message keeps only reply (and the author's edit and delete).
  if (canManageMessages && live) actions.push('pin');
  if (canReact && live) actions.push('react');
  if (live) actions.push('forward');
  if (!isOwn && live) actions.push('report');
  if (isOwn) actions.push('edit', 'delete');
  return actions;
}
