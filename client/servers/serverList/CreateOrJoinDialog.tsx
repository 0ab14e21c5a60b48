import { useState } from 'react';
import { getApiErrorText } from '../../core/api/errorText';
import { inviteApi } from '../../core/api/endpoints/invite';
import { serverApi } from '../../core/api/endpoints/server';
import { useI18n } from '../../core/i18n';
import { serverStore } from '../../core/stores';
import type { Server } from '../../core/types';
import { Dialog } from '../../core/shell/Dialog';
import { inviteCodeFromText } from './inviteCode';

export const SERVER_NAME_LIMIT = 100;

type Tab = 'create' | 'join';

/** Adds the server to the end of the list, or replaces the held record. */
function storeJoinedServer(server: Server): void {
  const store = serverStore.getState();
  if (store.servers.some((held) => held.id === server.id)) store.updateServer(server);
  else store.addServer(server);
}

export interface CreateOrJoinDialogProps {
  onClose: () => void;
}

/** Creates a server, or joins one by an invite code or link. Failures stay inside. */
export function CreateOrJoinDialog({ onClose }: CreateOrJoinDialogProps) {
  const { t } = useI18n();
  const [tab, setTab] = useState<Tab>('create');
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const create = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setError(null);
    setBusy(true);
    try {
      storeJoinedServer(await serverApi.create(trimmed));
      onClose();
    } catch (failure) {
      setError(getApiErrorText(failure, 'createServer.error.generic'));
    } finally {
      setBusy(false);
    }
  };

  const join = async () => {
    const inviteCode = inviteCodeFromText(code);
    if (!inviteCode || busy) return;
    setError(null);
    setBusy(true);
    try {
      storeJoinedServer(await inviteApi.join(inviteCode));
      onClose();
    } catch (failure) {
      setError(getApiErrorText(failure, 'createServer.error.invalidInvite'));
    } finally {
      setBusy(false);
    }
  };

  const isCreate = tab === 'create';
  const switchTab = (next: Tab) => {
    setTab(next);
    setError(null);
  };

  return (
    <Dialog
      className="create-server-dialog"
      kicker={t(isCreate ? 'createServer.modal.createKicker' : 'createServer.modal.joinKicker')}
      title={t(isCreate ? 'createServer.modal.createTitle' : 'createServer.modal.joinTitle')}
      body={t(isCreate ? 'createServer.modal.createBody' : 'createServer.modal.joinBody')}
      onBackdrop={busy ? undefined : onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !busy) onClose();
      }}
    >
      <div className="create-server-tabs" role="tablist">
        {(['create', 'join'] as const).map((entry) => (
          <button
            key={entry}
            type="button"
            role="tab"
            aria-selected={tab === entry}
            className={`create-server-tab${tab === entry ? ' is-active' : ''}`}
            onClick={() => switchTab(entry)}
          >
            {t(entry === 'create' ? 'createServer.modal.tabCreate' : 'createServer.modal.tabJoin')}
          </button>
        ))}
      </div>
      <form
        className="server-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void (isCreate ? create() : join());
        }}
      >
        {isCreate ? (
          <label className="server-dialog-field">
            <span>{t('createServer.modal.nameLabel')}</span>
            <input
              className="server-dialog-input"
              value={name}
              maxLength={SERVER_NAME_LIMIT}
              placeholder={t('createServer.modal.namePlaceholder')}
              onChange={(event) => setName(event.target.value.slice(0, SERVER_NAME_LIMIT))}
              autoFocus
            />
          </label>
        ) : (
          <label className="server-dialog-field">
            <span>{t('createServer.modal.joinCodeLabel')}</span>
            <input
              className="server-dialog-input"
              value={code}
              placeholder={t('createServer.modal.joinCodePlaceholder')}
              onChange={(event) => setCode(event.target.value)}
              autoFocus
            />
          </label>
        )}
        {error && (
          <p className="server-dialog-error" role="alert">
            {error}
          </p>
        )}
        <div className="server-dialog-actions">
          <button type="button" className="shell-button is-ghost" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </button>
          {isCreate ? (
            <button type="submit" className="shell-button" disabled={busy || !name.trim()}>
              {busy ? t('common.creating') : t('createServer.modal.createSubmit')}
            </button>
          ) : (
            <button
              type="submit"
              className="shell-button"
              disabled={busy || !inviteCodeFromText(code)}
            >
              {busy ? t('createServer.modal.validating') : t('createServer.modal.joinSubmit')}
            </button>
          )}
        </div>
      </form>
    </Dialog>
  );
}
