// The user's own settings in one window: a side navigation and the chosen tab.
import '@assets/styles/settings.css';
import { useState, type ComponentType } from 'react';
import { useI18n } from '../../core/i18n';
import { useServerStore } from '../../core/stores/serverStore';
import { AppTab } from './AppTab';
import { AudioTab } from './AudioTab';
import { ProfileTab } from './ProfileTab';
import { SecurityTab } from './SecurityTab';
import { ServerTab } from './ServerTab';
import { effectiveSettingsTab, visibleSettingsTabs, type SettingsTab } from './settingsTabs';

const TAB_VIEWS: Readonly<Record<SettingsTab, ComponentType>> = {
  profile: ProfileTab,
  server: ServerTab,
  audio: AudioTab,
  security: SecurityTab,
  app: AppTab,
};

export interface SettingsModalProps {
  initialTab?: SettingsTab;
  close: () => void;
}

export function SettingsModal({ initialTab = 'audio', close }: SettingsModalProps) {
  const { t } = useI18n();
  const hasActiveServer = useServerStore((state) => state.activeServerId !== null);
  const [wanted, setWanted] = useState<SettingsTab>(initialTab);
  // Without a server the server tab is not offered, and a wish for it shows the profile.
  const tab = effectiveSettingsTab(wanted, hasActiveServer);
  // When the server goes away the window stays on the profile, also if one comes back.
  const [hadServer, setHadServer] = useState(hasActiveServer);
  if (hadServer !== hasActiveServer) {
    setHadServer(hasActiveServer);
    if (!hasActiveServer && wanted === 'server') setWanted('profile');
  }
  const TabView = TAB_VIEWS[tab];

  return (
    <div
      className="modal-backdrop settings-modal-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div
        className="modal-shell is-wide settings-modal-shell"
        role="dialog"
        aria-modal="true"
        aria-label={t('settings.title')}
      >
        <aside className="settings-side">
          <span className="settings-kicker">{t('settings.kicker')}</span>
          <h1 className="settings-side-title">{t('settings.title')}</h1>
          <p className="settings-side-subtitle">{t('settings.subtitle')}</p>
          <nav className="settings-nav">
            {visibleSettingsTabs(hasActiveServer).map((entry) => (
              <button
                key={entry}
                type="button"
                data-tab={entry}
                className={entry === tab ? 'settings-nav-button is-active' : 'settings-nav-button'}
                aria-current={entry === tab ? 'page' : undefined}
                onClick={() => setWanted(entry)}
              >
                {t(`settings.nav.${entry}`)}
              </button>
            ))}
          </nav>
        </aside>
        <main className={`settings-main settings-tab-${tab}`}>
          <button
            type="button"
            className="settings-modal-close-button"
            aria-label={t('settings.close')}
            title={t('settings.close')}
            onClick={close}
          >
            ×
          </button>
          <TabView key={tab} />
        </main>
      </div>
    </div>
  );
}
