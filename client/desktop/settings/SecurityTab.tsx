// The devices signed in to the account; each other one can be signed out,
// or all of them at once. The calls send the stored refresh token, by which
// the service tells this device from the others.
import { useCallback, useEffect, useRef, useState } from 'react';
import { authApi, getApiErrorText, type AuthSession } from '../../core/api';
import { useI18n } from '../../core/i18n';
import { toast } from '../../core/stores/toastStore';
import { sessionMeta, sessionName } from './sessionRows';
import { Section, TabHeader } from './settingsParts';

type SessionsLoad = { sessions: AuthSession[] } | { error: string };

async function loadSessions(): Promise<SessionsLoad> {
  try {
    return { sessions: await authApi.getSessions() };
  } catch (error) {
    return { error: getApiErrorText(error, 'settings.security.loadFailed') };
  }
}

export function SecurityTab() {
  const { t } = useI18n();
  const [sessions, setSessions] = useState<AuthSession[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [revoking, setRevoking] = useState<ReadonlySet<string>>(new Set());
  const [revokingOthers, setRevokingOthers] = useState(false);
  const mounted = useRef(true);

  const apply = useCallback((result: SessionsLoad) => {
    if (!mounted.current) return;
    if ('sessions' in result) {
      setSessions(result.sessions);
      setLoadError(null);
    } else {
      setLoadError(result.error);
    }
  }, []);
  const load = useCallback(async () => apply(await loadSessions()), [apply]);

  useEffect(() => {
    mounted.current = true;
    void loadSessions().then(apply);
    return () => {
      mounted.current = false;
    };
  }, [apply]);

  const revoke = async (sessionId: string) => {
    setRevoking((held) => new Set(held).add(sessionId));
    try {
      await authApi.revokeSession(sessionId);
      toast.success(t('settings.security.revokeSuccess'));
      await load();
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.security.revokeFailed'));
    } finally {
      if (mounted.current)
        setRevoking((held) => {
          const next = new Set(held);
          next.delete(sessionId);
          return next;
        });
    }
  };

  const revokeOthers = async () => {
    setRevokingOthers(true);
    try {
      await authApi.revokeOtherSessions();
      toast.success(t('settings.security.revokeOthersSuccess'));
      await load();
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.security.revokeFailed'));
    } finally {
      if (mounted.current) setRevokingOthers(false);
    }
  };

  const list = () => {
    if (loadError) return <p className="settings-error">{loadError}</p>;
    if (!sessions) return <p className="settings-empty">{t('common.loading')}</p>;
    if (sessions.length === 0)
      return <p className="settings-empty">{t('settings.security.empty')}</p>;
    return (
      <ul className="session-list">
        {sessions.map((session) => {
          const busy = revoking.has(session.id);
          return (
            <li
              key={session.id}
              className={session.isCurrent ? 'session-row is-current' : 'session-row'}
              data-session-id={session.id}
            >
              <div className="session-row-text">
                <strong className="session-row-name">{sessionName(session)}</strong>
                <span className="session-row-meta">
                  {sessionMeta(session)}
                  {session.isCurrent && (
                    <>
                      {' · '}
                      <em>{t('settings.security.thisDevice')}</em>
                    </>
                  )}
                </span>
              </div>
              {!session.isCurrent && (
                <button
                  type="button"
                  className="shell-button is-ghost session-row-revoke"
                  disabled={busy}
                  onClick={() => void revoke(session.id)}
                >
                  {busy ? t('settings.security.revoking') : t('settings.security.revoke')}
                </button>
              )}
            </li>
          );
        })}
      </ul>
    );
  };

  return (
    <>
      <TabHeader
        kicker={t('settings.security.kicker')}
        title={t('settings.security.title')}
        subtitle={t('settings.security.subtitle')}
      />
      <div className="settings-tab-body">
        <Section
          className="settings-sessions"
          title={t('settings.security.sessionsTitle')}
          subtitle={t('settings.security.sessionsSubtitle')}
          aside={
            <button
              type="button"
              className="shell-button settings-revoke-others"
              disabled={revokingOthers || !sessions || sessions.length <= 1}
              onClick={() => void revokeOthers()}
            >
              {revokingOthers
                ? t('settings.security.revokingOthers')
                : t('settings.security.revokeOthers')}
            </button>
          }
        >
          {list()}
        </Section>
      </div>
    </>
  );
}
