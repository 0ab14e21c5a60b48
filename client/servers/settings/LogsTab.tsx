// Logs tab: the members under an active timeout, and the moderation log.
import { useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { ModerationLogEntry } from '../../core/api/models';
import { formatDateTime, formatNumber, useI18n } from '../../core/i18n';
import { toast, useServerStore } from '../../core/stores';
import type { Member } from '../../core/types';
import { memberShownName } from '../permissions';
import { ADMIN_TIME_FORMAT, type SettingsTabProps } from './settingsContext';
import { useLoaded } from './useLoaded';

const NO_MEMBERS: Member[] = [];

const ACTION_LABELS: Record<string, string> = {
  timeout: 'serverSettings.moderation.action.timeout',
  timeout_cleared: 'serverSettings.moderation.action.timeoutCleared',
  ban: 'serverSettings.moderation.action.ban',
  ban_lifted: 'serverSettings.moderation.action.banLifted',
  kick: 'serverSettings.moderation.action.kick',
  mute: 'serverSettings.moderation.action.mute',
};

/** The log's label key for an action, or null to show the action type as it comes. */
export function actionLabelKey(actionType: string): string | null {
  return ACTION_LABELS[actionType] ?? null;
}

/** Members whose timeout lies ahead, soonest end first. */
export function activeTimeouts(members: readonly Member[], now: number = Date.now()): Member[] {
  return members
    .map((member) => ({ member, end: Date.parse(member.timedOutUntil ?? '') }))
    .filter((entry) => !Number.isNaN(entry.end) && entry.end > now)
    .sort((a, b) => a.end - b.end)
    .map((entry) => entry.member);
}

export function LogsTab({ server, reload }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const members = useServerStore((state) => state.members[server.id] ?? NO_MEMBERS);
  const logs = useLoaded<ModerationLogEntry>(
    () => serverApi.getModerationLogs(server.id),
    'serverSettings.auditLogLoadFailed',
  );
  const [clearing, setClearing] = useState<string | null>(null);
  const timeouts = activeTimeouts(members);
  const when = (value: string) => formatDateTime(value, ADMIN_TIME_FORMAT, locale);

  const clear = async (member: Member) => {
    setClearing(member.userId);
    try {
      await serverApi.clearMemberTimeout(server.id, member.userId);
      toast.success(
        t('serverSettings.moderation.clearTimeoutSuccess', { name: memberShownName(member) }),
      );
      await reload();
      await logs.reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'moderation.timeoutLiftFailed'));
    } finally {
      setClearing(null);
    }
  };

  return (
    <div className="server-settings-stack">
      <section className="server-settings-card active-timeouts">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.moderation.activeTitle')}</h4>
          <span className="invite-chip">
            {t('serverSettings.moderation.activeCount', {
              count: formatNumber(timeouts.length, undefined, locale),
            })}
          </span>
        </div>
        <p className="server-settings-hint">{t('serverSettings.moderation.activeBody')}</p>
        {timeouts.length === 0 ? (
          <p className="server-settings-empty">{t('serverSettings.moderation.activeEmpty')}</p>
        ) : (
          <ul className="settings-list">
            {timeouts.map((member) => (
              <li key={member.userId} className="settings-list-item" data-user-id={member.userId}>
                <div>
                  <strong>{memberShownName(member)}</strong> <span>@{member.username}</span>
                  <p>
                    {t('serverSettings.moderation.expiresAt', {
                      value: when(member.timedOutUntil ?? ''),
                    })}
                  </p>
                </div>
                <button
                  type="button"
                  className="shell-button is-ghost"
                  disabled={clearing !== null}
                  onClick={() => void clear(member)}
                >
                  {clearing === member.userId
                    ? t('serverSettings.moderation.clearing')
                    : t('serverSettings.moderation.clearTimeout')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="server-settings-card moderation-log">
        <h4>{t('serverSettings.moderation.logsTitle')}</h4>
        <p className="server-settings-hint">{t('serverSettings.moderation.logsBody')}</p>
        {logs.items === null ? (
          <p className="server-settings-empty">{t('serverSettings.moderation.logsLoading')}</p>
        ) : logs.items.length === 0 ? (
          <p className="server-settings-empty">{t('serverSettings.moderation.logsEmpty')}</p>
        ) : (
          <ul className="settings-list">
            {logs.items.map((entry) => {
              const key = actionLabelKey(entry.actionType);
              return (
                <li key={entry.id} className="settings-list-item log-entry">
                  <div>
                    <strong className="log-action">{key ? t(key) : entry.actionType}</strong>
                    <p className="log-parties">
                      {`${entry.actorDisplayName ?? ''} -> ${entry.targetDisplayName ?? ''}`}
                    </p>
                    <p className="log-time">{when(entry.createdAt)}</p>
                    {entry.reason && <p className="log-reason">{entry.reason}</p>}
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
