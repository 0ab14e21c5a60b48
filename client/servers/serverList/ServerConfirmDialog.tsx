import { useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useShellNavigation } from '../../core/shell/regions';
import type { Server } from '../../core/types';
import { Dialog } from '../../core/shell/Dialog';
import type { ConfirmOrigin } from './dialogStore';
import { deleteConfirmed, removeServer, type RemovalMode } from './serverRemoval';
import { serverViewServices } from './services';

export interface ServerConfirmDialogProps {
  server: Server;
  mode: RemovalMode;
  origin: ConfirmOrigin;
  onClose: () => void;
}

/** Delete (type the exact name) or leave confirmation; stays open after a failure. */
export function ServerConfirmDialog({ server, mode, origin, onClose }: ServerConfirmDialogProps) {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const isDelete = mode === 'delete';
  const ready = !busy && (!isDelete || deleteConfirmed(typed, server.name));

  const confirm = async () => {
    if (!ready) return;
    setBusy(true);
    const removed = await removeServer(
      {
        server,
        mode,
        origin,
        sessionChannelId: serverViewServices().voice.getView().sessionChannelId,
      },
      navigation,
    );
    setBusy(false);
    if (removed) onClose();
  };

  return (
    <Dialog
      className="server-confirm-dialog"
      kicker={t('serverManage.kicker')}
      title={t(isDelete ? 'serverManage.title.delete' : 'serverManage.title.leave')}
      body={t(isDelete ? 'serverManage.body.delete' : 'serverManage.body.leave')}
      onBackdrop={busy ? undefined : onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !busy) onClose();
        if (event.key === 'Enter') {
          event.preventDefault();
          void confirm();
        }
      }}
    >
      <div className="server-confirm-target">
        <strong>{server.name}</strong>
        <span>{t(isDelete ? 'serverManage.detail.delete' : 'serverManage.detail.leave')}</span>
      </div>
      {isDelete && (
        <label className="server-dialog-field">
          <span>{t('serverManage.confirmLabel')}</span>
          <input
            className="server-dialog-input"
            value={typed}
            placeholder={server.name}
            onChange={(event) => setTyped(event.target.value)}
            autoFocus
          />
          <small className="server-dialog-hint">
            {t('serverManage.confirmHint', { name: server.name })}
          </small>
        </label>
      )}
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className="shell-button is-danger server-confirm-submit"
          disabled={!ready}
          onClick={() => void confirm()}
        >
          {busy
            ? t('common.processing')
            : t(isDelete ? 'serverManage.action.delete' : 'serverManage.action.leave')}
        </button>
      </div>
    </Dialog>
  );
}
