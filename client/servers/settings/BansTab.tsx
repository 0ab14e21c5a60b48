// Bans tab: active and lifted bans; an active one can be lifted.
import { useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { ServerBan } from '../../core/api/models';
import { formatDateTime, formatNumber, useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import { ADMIN_TIME_FORMAT, type SettingsTabProps } from './settingsContext';
import { useLoaded } from './useLoaded';

export function BansTab({ server, reload }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const bans = useLoaded<ServerBan>(
    () => serverApi.getBans(server.id),
    'serverSettings.bansLoadFailed',
  );
  const [lifting, setLifting] = useState<string | null>(null);
  const when = (value: string) => formatDateTime(value, ADMIN_TIME_FORMAT, locale);
  const active = (bans.items ?? []).filter((ban) => ban.isActive).length;

  const lift = async (ban: ServerBan) => {
    setLifting(ban.id);
    try {
      await serverApi.clearMemberBan(server.id, ban.userId);
      const liftedAt = new Date().toISOString();
      bans.setItems((held) =>
        held.map((entry) =>
          entry.id === ban.id ? { ...entry, isActive: false, liftedAt } : entry,
        ),
      );
      toast.success(t('serverSettings.bans.liftSuccess', { name: ban.displayName }));
      await reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.banLiftFailed'));
    } finally {
      setLifting(null);
    }
  };

  return (
    <section className="server-settings-card bans-list">
      <div className="server-settings-card-head">
        <h4>{t('serverSettings.bans.title')}</h4>
        <span className="invite-chip">
          {t('serverSettings.bans.activeCount', { count: formatNumber(active, undefined, locale) })}
        </span>
      </div>
      <p className="server-settings-hint">{t('serverSettings.bans.body')}</p>
      {bans.items === null ? (
        <p className="server-settings-empty">{t('serverSettings.bans.loading')}</p>
      ) : bans.items.length === 0 ? (
        <p className="server-settings-empty">{t('serverSettings.bans.empty')}</p>
      ) : (
        <ul className="settings-list">
          {bans.items.map((ban) => (
            <li
              key={ban.id}
              className={`settings-list-item ban-card${ban.isActive ? '' : ' is-lifted'}`}
              data-user-id={ban.userId}
            >
              <div>
                <strong>{ban.displayName}</strong> <span>@{ban.username}</span>
                {!ban.isActive && (
                  <span className="invite-chip">{t('serverSettings.bans.archive')}</span>
                )}
                <p>{t('serverSettings.bans.createdBy', { value: ban.actorDisplayName ?? '' })}</p>
                <p>
                  {t('serverSettings.bans.status', {
                    value: ban.isActive
                      ? t('serverSettings.bans.statusActive')
                      : t('serverSettings.bans.statusLifted'),
                  })}
                </p>
                <p>{t('serverSettings.bans.createdAt', { value: when(ban.createdAt) })}</p>
                {!ban.isActive && ban.liftedAt && (
                  <p>{t('serverSettings.bans.liftedAt', { value: when(ban.liftedAt) })}</p>
                )}
                {ban.reason && <p>{t('serverSettings.bans.reason', { value: ban.reason })}</p>}
              </div>
              {ban.isActive && (
                <button
                  type="button"
                  className="shell-button is-ghost"
                  disabled={lifting !== null}
                  onClick={() => void lift(ban)}
                >
                  {lifting === ban.id
                    ? t('serverSettings.bans.lifting')
                    : t('serverSettings.bans.lift')}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
