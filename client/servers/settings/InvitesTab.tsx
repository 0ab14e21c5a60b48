// Invites tab: creating links (24-hour, or permanent with the manage right),
// the latest link card, and the invite history for those who manage invites.
import { useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { ServerInvite } from '../../core/api/models';
import { webOrigin } from '../../core/config';
import { formatDateTime, useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import { hasServerPermission } from '../permissions';
import { serverViewServices } from '../serverList/services';
import { useCopiedFlag } from '../serverList/useCopiedFlag';
import { inviteLifetime, inviteLink } from './inviteLifetime';
import { ADMIN_TIME_FORMAT, type SettingsTabProps } from './settingsContext';
import { useLoaded } from './useLoaded';

type CopyKey = `${'link' | 'code'}:${string}`;

export function InvitesTab({ server, userId }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const canCreate = hasServerPermission(server, 'CreateInvites', userId);
  const canManage = hasServerPermission(server, 'ManageInvites', userId);
  const history = useLoaded<ServerInvite>(
    () => serverApi.getInvites(server.id),
    'serverSettings.invitesLoadFailed',
    { enabled: canManage },
  );
  const [permanent, setPermanent] = useState(false);
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<ServerInvite | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [copied, flash] = useCopiedFlag<CopyKey>();
  const latest = created ?? history.items?.[0] ?? null;
  const linkOf = (invite: ServerInvite) => inviteLink(webOrigin, locale, invite.code);
  const when = (value: string) => formatDateTime(value, ADMIN_TIME_FORMAT, locale);

  const access = canCreate && canManage ? 'createManage' : canCreate ? 'createOnly' : 'manageOnly';
  const accessBody =
    access === 'createManage'
      ? 'serverSettings.invites.createManageBody'
      : access === 'createOnly'
        ? 'serverSettings.invites.createOnlyBody'
        : 'serverSettings.invites.createNoPermission';
  const unlimited = canManage && permanent;

  const create = async () => {
    setCreating(true);
    try {
      const invite = await serverApi.createInvite(server.id, unlimited);
      setCreated(invite);
      toast.success(
        t(
          unlimited
            ? 'serverSettings.invites.createUnlimitedSuccess'
            : 'serverSettings.invites.create24hSuccess',
        ),
      );
      if (canManage) await history.reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.inviteCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const remove = async (invite: ServerInvite) => {
    setDeleting(invite.id);
    try {
      await serverApi.deleteInvite(server.id, invite.id);
      history.setItems((held) => held.filter((entry) => entry.id !== invite.id));
      if (created?.id === invite.id) setCreated(null);
      toast.info(t('serverSettings.invites.deleteSuccess'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.inviteDeleteFailed'));
    } finally {
      setDeleting(null);
    }
  };

  const copy = (key: CopyKey, text: string) => {
    void serverViewServices()
      .copyText(text)
      .then(() => flash(key))
      .catch((error: unknown) => console.info('[servers] copy failed', error));
  };

  return (
    <div className="server-settings-stack">
      <section className="server-settings-card">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.invites.createTitle')}</h4>
          <span className="invite-chip invite-access-chip">
            {t(`serverSettings.invites.access.${access}`)}
          </span>
        </div>
        <p className="server-settings-hint">{t(accessBody)}</p>
        {canCreate && canManage && (
          <label className="settings-toggle">
            <span className="settings-toggle-copy">
              <strong>{t('serverSettings.invites.unlimitedTitle')}</strong>
              <span>{t('serverSettings.invites.unlimitedBody')}</span>
            </span>
            <input
              type="checkbox"
              role="switch"
              checked={permanent}
              onChange={(event) => setPermanent(event.target.checked)}
            />
          </label>
        )}
        {!canCreate && (
          <p className="server-settings-hint">{t('serverSettings.invites.permissionHint')}</p>
        )}
        <button
          type="button"
          className="shell-button"
          disabled={!canCreate || creating}
          onClick={() => void create()}
        >
          {creating
            ? t('serverSettings.invites.createBusy')
            : unlimited
              ? t('serverSettings.invites.createUnlimited')
              : t('serverSettings.invites.create24h')}
        </button>
        {latest && (
          <div className="invite-card latest-invite">
            <span className="invite-card-label">{t('serverSettings.invites.latestLabel')}</span>
            <strong className="invite-card-code">{latest.code}</strong>
            <span className="invite-card-link">{linkOf(latest)}</span>
            <div className="server-settings-row">
              <button
                type="button"
                className="shell-button is-ghost"
                onClick={() => copy(`link:${latest.id}`, linkOf(latest))}
              >
                {copied === `link:${latest.id}`
                  ? t('serverSettings.invites.copied')
                  : t('serverSettings.invites.copyLink')}
              </button>
              <button
                type="button"
                className="shell-button is-ghost"
                onClick={() => copy(`code:${latest.id}`, latest.code)}
              >
                {copied === `code:${latest.id}`
                  ? t('serverSettings.invites.copied')
                  : t('serverSettings.invites.copyCode')}
              </button>
            </div>
          </div>
        )}
      </section>
      {canManage && (
        <section className="server-settings-card invite-history">
          <h4>{t('serverSettings.invites.historyTitle')}</h4>
          <p className="server-settings-hint">{t('serverSettings.invites.historyBody')}</p>
          {history.items === null ? (
            <p className="server-settings-empty">{t('serverSettings.invites.loading')}</p>
          ) : history.items.length === 0 ? (
            <p className="server-settings-empty">{t('serverSettings.invites.empty')}</p>
          ) : (
            <ul className="settings-list">
              {history.items.map((invite) => {
                const lifetime = inviteLifetime(invite.expiresAt);
                return (
                  <li key={invite.id} className="settings-list-item" data-invite-code={invite.code}>
                    <div>
                      <strong>{invite.code}</strong>
                      <p>
                        {t('serverSettings.invites.createdBy', {
                          value: invite.creatorDisplayName ?? '',
                        })}
                      </p>
                      <p>
                        {t('serverSettings.invites.status', {
                          lifetime: t(lifetime.key, lifetime.params),
                        })}
                      </p>
                      <p>
                        {invite.maxUses === null
                          ? t('serverSettings.invites.usesUnlimited', { used: invite.useCount })
                          : t('serverSettings.invites.uses', {
                              used: invite.useCount,
                              max: invite.maxUses,
                            })}
                      </p>
                      <p>
                        {t('serverSettings.invites.createdAt', { value: when(invite.createdAt) })}
                      </p>
                    </div>
                    <div className="server-settings-row">
                      <button
                        type="button"
                        className="shell-button is-ghost"
                        onClick={() => copy(`link:${invite.id}`, linkOf(invite))}
                      >
                        {copied === `link:${invite.id}`
                          ? t('serverSettings.invites.copied')
                          : t('serverSettings.invites.linkShort')}
                      </button>
                      <button
                        type="button"
                        className="shell-button is-ghost"
                        onClick={() => copy(`code:${invite.id}`, invite.code)}
                      >
                        {copied === `code:${invite.id}`
                          ? t('serverSettings.invites.copied')
                          : t('serverSettings.invites.codeShort')}
                      </button>
                      <button
                        type="button"
                        className="shell-button is-danger"
                        disabled={deleting !== null}
                        onClick={() => void remove(invite)}
                      >
                        {deleting === invite.id
                          ? t('serverSettings.invites.deleteBusy')
                          : t('serverSettings.invites.delete')}
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}
    </div>
  );
}
