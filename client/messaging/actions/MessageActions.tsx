// The hover actions of a message row, and the dialogs they open. The dialogs
// belong to the row: they close with it.
import { useEffect, useState } from 'react';
import { messageApi } from '../../core/api/endpoints/message';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import { channelMessageStore } from '../../core/stores';
import { openReactionPicker } from '../reactions/pickerRequests';
import type { MessageRowContext } from '../timeline/chatExtensions';
import '@assets/styles/message-actions.css';
import { ACTION_ICONS } from './actionIcons';
import { confirmAndDelete } from './deleting';
import { startEditing, useIsEditing } from './editingStore';
import { ForwardDialog } from './ForwardDialog';
import { togglePin } from './pinning';
import { ReportDialog } from './ReportDialog';
import { closeRevisions, useRevisionsRequest } from './revisionsRequest';
import { RevisionsDialog } from './RevisionsDialog';
import { rowActions, type RowAction } from './rowActions';

type OpenDialog = 'report' | 'forward' | null;

export function MessageActions(context: MessageRowContext) {
  const { message, channelId, canManageMessages, canReact, onPinsChanged } = context;
  const { t } = useI18n();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const editing = useIsEditing(message.id);
  const revisionsOpen = useRevisionsRequest((state) => state.messageId === message.id);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [pinBusy, setPinBusy] = useState(false);

  // The history goes with its row; it does not come back when the row is drawn again.
  useEffect(() => () => closeRevisions(message.id), [message.id]);

  const isOwn = userId !== null && message.authorId === userId;
  const actions = rowActions(message, { isOwn, canManageMessages, canReact });

  const run: Record<RowAction, () => void> = {
    reply: () => channelMessageStore.getState().setReplyTarget(channelId, message),
    pin: () => {
      if (pinBusy) return;
      setPinBusy(true);
      void togglePin(message, channelId, onPinsChanged).finally(() => setPinBusy(false));
    },
    react: () => openReactionPicker(message.id),
    forward: () => setDialog('forward'),
    report: () => setDialog('report'),
    edit: () => startEditing(message.id),
    delete: () => void confirmAndDelete(message, channelId),
  };
  const label = (action: RowAction): string => {
    if (action === 'pin') return t(message.pinnedAt ? 'chat.action.unpin' : 'chat.action.pin');
    return t(`chat.action.${action}`);
  };

  return (
    <>
      {editing ? null : (
        <div className="message-actions-bar" role="toolbar">
          {actions.map((action) => {
            const Icon = ACTION_ICONS[action];
            return (
              <button
                key={action}
                type="button"
                className={`message-action is-${action}`}
                aria-label={label(action)}
                title={label(action)}
                disabled={action === 'pin' && pinBusy}
                onClick={run[action]}
              >
                <Icon />
              </button>
            );
          })}
        </div>
      )}
      {dialog === 'report' ? (
        <ReportDialog
          report={(reason) => messageApi.report(channelId, message.id, reason)}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'forward' ? (
        <ForwardDialog
          channelId={channelId}
          messageId={message.id}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {revisionsOpen ? (
        <RevisionsDialog message={message} channelId={channelId} onClose={() => closeRevisions()} />
      ) : null}
    </>
  );
}
