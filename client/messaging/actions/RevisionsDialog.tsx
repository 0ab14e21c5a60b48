// The earlier versions of an edited message, newest first after the current one.
import { useEffect, useState } from 'react';
import type { MessageRevision } from '../../core/api/models';
import { getApiErrorText } from '../../core/api/errorText';
import { messageApi } from '../../core/api/endpoints/message';
import { formatTime, useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import type { ChannelMessage } from '../../core/types';
import '@assets/styles/message-actions.css';

export type RevisionsCall = (channelId: string, messageId: string) => Promise<MessageRevision[]>;

export interface RevisionsDialogProps {
  message: ChannelMessage;
  channelId: string;
  onClose: () => void;
  getRevisions?: RevisionsCall;
}

type Load =
  | { state: 'loading' }
  | { state: 'failed'; text: string }
  | { state: 'loaded'; revisions: MessageRevision[] };

const HOUR_MINUTE: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };

export function RevisionsDialog({
  message,
  channelId,
  onClose,
  getRevisions = messageApi.getRevisions,
}: RevisionsDialogProps) {
  const { t, locale } = useI18n();
  const [load, setLoad] = useState<Load>({ state: 'loading' });

  useEffect(() => {
    let live = true;
    getRevisions(channelId, message.id).then(
      (revisions) => {
        if (live)
          setLoad({ state: 'loaded', revisions: Array.isArray(revisions) ? revisions : [] });
      },
      (error: unknown) => {
        if (live)
          setLoad({ state: 'failed', text: getApiErrorText(error, 'chat.revisions.loadFailed') });
      },
    );
    return () => {
      live = false;
    };
  }, [getRevisions, channelId, message.id]);

  return (
    <Dialog
      className="revisions-dialog"
      kicker={t('chat.revisions.kicker')}
      title={t('chat.revisions.title')}
      body={t('chat.revisions.subtitle')}
      onBackdrop={onClose}
      onEscape={onClose}
    >
      {load.state === 'loading' ? (
        <p className="revisions-dialog-status">{t('common.loading')}</p>
      ) : load.state === 'failed' ? (
        <p className="server-dialog-error">{load.text}</p>
      ) : (
        <ol className="revisions-dialog-list">
          <li className="revisions-dialog-entry is-current">
            <span className="revisions-dialog-label">{t('chat.revisions.current')}</span>
            <div className="revisions-dialog-content">{message.content}</div>
          </li>
          {load.revisions.map((revision) => (
            <li key={revision.id} className="revisions-dialog-entry">
              <time className="revisions-dialog-label" dateTime={revision.capturedAt}>
                {formatTime(revision.capturedAt, HOUR_MINUTE, locale)}
              </time>
              <div className="revisions-dialog-content">{revision.content}</div>
            </li>
          ))}
          {load.revisions.length === 0 ? (
            <li className="revisions-dialog-empty">{t('chat.revisions.empty')}</li>
          ) : null}
        </ol>
      )}
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" onClick={onClose}>
          {t('common.close')}
        </button>
      </div>
    </Dialog>
  );
}
