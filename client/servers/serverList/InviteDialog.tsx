import { useEffect, useRef, useState } from 'react';
import type { ServerInvite } from '../../core/api/models';
import { getApiErrorText } from '../../core/api/errorText';
import { serverApi } from '../../core/api/endpoints/server';
import { formatDateTime, useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import type { Server } from '../../core/types';
import { hasServerPermission } from '../permissions';
import { Dialog } from '../../core/shell/Dialog';
import { inviteLink } from './inviteCode';
import { serverViewServices } from './services';
import { useCopiedFlag } from './useCopiedFlag';

const EXPIRY_FORMAT: Intl.DateTimeFormatOptions = {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
};

export interface InviteDialogProps {
  server: Server;
  onClose: () => void;
}

/**
 * Prepares a fresh invite on opening and whenever the permanent toggle
 * changes; the answer of an older request is dropped.
 */
export function InviteDialog({ server, onClose }: InviteDialogProps) {
  const { t, locale } = useI18n();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const canCreate = hasServerPermission(server, 'CreateInvites', userId);
  const canManage = hasServerPermission(server, 'ManageInvites', userId);
  const [permanent, setPermanent] = useState(false);
  const [invite, setInvite] = useState<ServerInvite | null>(null);
  const [preparing, setPreparing] = useState(canCreate);
  const [error, setError] = useState<string | null>(null);
  const [copied, flashCopied] = useCopiedFlag<'link' | 'code'>();
  const requestSeq = useRef(0);

  useEffect(() => {
    if (!canCreate) return;
    const seq = ++requestSeq.current;
    serverApi
      .createInvite(server.id, permanent)
      .then((created) => {
        if (seq !== requestSeq.current) return;
        setInvite(created);
        setError(null);
      })
      .catch((failure: unknown) => {
        if (seq !== requestSeq.current) return;
        setError(getApiErrorText(failure, 'invite.error.prepareFailed'));
      })
      .finally(() => {
        if (seq === requestSeq.current) setPreparing(false);
      });
  }, [canCreate, permanent, server.id]);

  const togglePermanent = () => {
    setPreparing(true);
    setInvite(null);
    setError(null);
    setPermanent((value) => !value);
  };

  const link = invite ? inviteLink(invite.code, locale) : null;
  const copy = (key: 'link' | 'code', text: string | null) => {
    if (text === null) return;
    serverViewServices()
      .copyText(text)
      .then(() => flashCopied(key))
      .catch((failure: unknown) => console.warn('[servers] copying failed', failure));
  };

  const body = !canCreate
    ? t('inviteModal.noPermission')
    : canManage
      ? t('inviteModal.manageBody')
      : t('inviteModal.createOnlyBody');
  const unlimited = invite
    ? invite.expiresAt === null || invite.expiresAt === undefined
    : permanent;

  return (
    <Dialog
      className="invite-dialog"
      kicker={t('inviteModal.kicker')}
      title={server.name}
      body={body}
      onBackdrop={onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onClose();
      }}
    >
      {canCreate && (
        <div className="invite-card">
          <span className="invite-card-label">{t('inviteModal.codeLabel')}</span>
          <strong className="invite-card-code">
            {invite?.code ?? t('inviteModal.preparingCode')}
          </strong>
          <p className="invite-card-expiry">
            {!invite
              ? t('inviteModal.preparingBody')
              : unlimited
                ? t('inviteModal.expiryUnlimited')
                : t('inviteModal.expiryAt', {
                    value: formatDateTime(invite.expiresAt!, EXPIRY_FORMAT, locale),
                  })}
          </p>
          <div className="invite-card-chips">
            <span className="invite-chip">
              {unlimited ? t('inviteModal.chipUnlimited') : t('inviteModal.chip24h')}
            </span>
            <span className="invite-chip">
              {invite && typeof invite.maxUses === 'number'
                ? t('inviteModal.maxUses', { count: invite.maxUses })
                : t('inviteModal.unlimitedUses')}
            </span>
          </div>
          {canManage && (
            <label className="invite-toggle">
              <input
                type="checkbox"
                checked={permanent}
                disabled={preparing}
                onChange={togglePermanent}
              />
              <span className="invite-toggle-copy">
                <strong>{t('inviteModal.toggleTitle')}</strong>
                <span>{t('inviteModal.toggleBody')}</span>
              </span>
            </label>
          )}
          <span className="invite-card-label">{t('inviteModal.linkLabel')}</span>
          <code className="invite-card-link">{link ?? t('inviteModal.preparingLink')}</code>
          {error && (
            <p className="server-dialog-error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
      <div className="server-dialog-actions">
        {canCreate && (
          <>
            <button
              type="button"
              className="shell-button is-ghost invite-copy-link"
              disabled={!invite}
              onClick={() => copy('link', link)}
            >
              {copied === 'link'
                ? t('serverSettings.invites.copied')
                : t('serverSettings.invites.copyLink')}
            </button>
            <button
              type="button"
              className="shell-button is-ghost invite-copy-code"
              disabled={!invite}
              onClick={() => copy('code', invite?.code ?? null)}
            >
              {copied === 'code'
                ? t('serverSettings.invites.copied')
                : t('serverSettings.invites.copyCode')}
            </button>
          </>
        )}
        <button type="button" className="shell-button" disabled={preparing} onClick={onClose}>
          {t('inviteModal.closeWindow')}
        </button>
      </div>
    </Dialog>
  );
}
