// Start at login and updates, both through the desktop app. In a browser the
// controls stay visible but say that only the desktop app offers them.
import { useEffect, useRef, useState } from 'react';
import { getApiErrorText } from '../../core/api';
import { t as textNow, useI18n } from '../../core/i18n';
import { CLIENT_VERSION } from '../../core/signin/clientVersion';
import { toast } from '../../core/stores/toastStore';
import { isDesktopHost } from '../hostBridge';
import { checkForAppUpdate, installAppUpdate, type AppUpdateInfo } from '../hostCommands';
import { isAutostartEnabled, setAutostart } from './autostart';
import { releaseSummary } from './releaseSummary';
import { Section, TabHeader, ToggleSection } from './settingsParts';

function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

function AutostartSection({ inHost }: { inHost: boolean }) {
  const { t } = useI18n();
  const [enabled, setEnabled] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const mounted = useMounted();

  useEffect(() => {
    if (!inHost) return;
    isAutostartEnabled()
      .then((value) => {
        if (mounted.current) setEnabled(value);
      })
      .catch((error: unknown) => {
        console.warn('[settings] start at login could not be read', error);
        toast.error(textNow('settings.toast.autostartFailed'));
      })
      .finally(() => {
        if (mounted.current) setLoaded(true);
      });
  }, [inHost, mounted]);

  const toggle = async () => {
    const next = !enabled;
    setSaving(true);
    try {
      await setAutostart(next);
      if (mounted.current) setEnabled(next);
      toast.success(
        t(next ? 'settings.toast.autostartEnabled' : 'settings.toast.autostartDisabled'),
      );
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.autostartFailed'));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  return (
    <ToggleSection
      className="settings-autostart"
      title={t('settings.app.autostartTitle')}
      subtitle={t(inHost ? 'settings.app.autostartSubtitle' : 'settings.app.autostartUnavailable')}
      on={enabled}
      disabled={!inHost || !loaded || saving}
      onToggle={() => void toggle()}
    />
  );
}

function UpdatesSection({ inHost }: { inHost: boolean }) {
  const { t } = useI18n();
  const [release, setRelease] = useState<AppUpdateInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const mounted = useMounted();

  const check = async () => {
    if (!inHost) {
      toast.info(t('settings.toast.updaterUnavailable'));
      return;
    }
    setChecking(true);
    try {
      const found = await checkForAppUpdate();
      if (mounted.current) setRelease(found);
      if (found) toast.info(t('settings.toast.updateReady', { version: found.version }));
      else toast.success(t('settings.toast.updateAlreadyCurrent'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.updateCheckFailed'));
    } finally {
      if (mounted.current) setChecking(false);
    }
  };

  const install = async () => {
    if (!release) return;
    setInstalling(true);
    toast.info(t('settings.toast.updateInstallStarting', { version: release.version }));
    try {
      // On success the application restarts into the new version.
      await installAppUpdate();
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.updateInstallFailed'));
      if (mounted.current) setInstalling(false);
    }
  };

  return (
    <Section className="settings-updates" title={t('settings.profile.updatesTitle')}>
      <p className="settings-hint settings-updates-status">
        {t('settings.profile.currentVersion', { version: CLIENT_VERSION })}{' '}
        {t(inHost ? 'settings.profile.updatesConfigured' : 'settings.profile.updatesNotConfigured')}
      </p>
      {release && (
        <div className="settings-update-release">
          <strong>{t('settings.profile.availableUpdate', { version: release.version })}</strong>
          <p className="settings-hint">{releaseSummary(release)}</p>
        </div>
      )}
      <div className="settings-actions">
        <button
          type="button"
          className="shell-button settings-update-check"
          disabled={checking || installing}
          onClick={() => void check()}
        >
          {checking ? t('settings.profile.checkingUpdates') : t('settings.profile.checkUpdates')}
        </button>
        {release && (
          <button
            type="button"
            className="shell-button settings-update-install"
            disabled={installing || checking}
            onClick={() => void install()}
          >
            {installing
              ? t('settings.profile.installingUpdate')
              : t('settings.profile.installUpdate', { version: release.version })}
          </button>
        )}
      </div>
    </Section>
  );
}

export function AppTab() {
  const { t } = useI18n();
  const inHost = isDesktopHost();
  return (
    <>
      <TabHeader
        kicker={t('settings.app.kicker')}
        title={t('settings.app.title')}
        subtitle={t('settings.app.subtitle')}
      />
      <div className="settings-tab-body">
        <AutostartSection inHost={inHost} />
        <UpdatesSection inHost={inHost} />
      </div>
    </>
  );
}
