// The server settings window: a navigation column of the tabs the user may
// use and one panel per tab. The first tab is chosen again whenever the
// server changes.
import '@assets/styles/server-settings.css';
import { useCallback, useEffect, useState, type ComponentType } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import { shellNavigation } from '../../core/shell/navigation';
import { serverStore, useServerStore } from '../../core/stores';
import type { Member, Role, Server } from '../../core/types';
import { BansTab } from './BansTab';
import { EmojisTab } from './EmojisTab';
import { GeneralTab } from './GeneralTab';
import { InvitesTab } from './InvitesTab';
import { LogsTab } from './LogsTab';
import { PermissionsTab } from './PermissionsTab';
import { ReactionRolesTab } from './ReactionRolesTab';
import { RolesTab } from './RolesTab';
import type { SettingsTabProps } from './settingsContext';
import { settingsWindowStore } from './settingsWindowStore';
import { firstTab, visibleTabs, type SettingsTab } from './tabs';

const NO_ROLES: Role[] = [];

const PANELS: Record<SettingsTab, ComponentType<SettingsTabProps>> = {
  general: GeneralTab,
  permissions: PermissionsTab,
  roles: RolesTab,
  reactionRoles: ReactionRolesTab,
  emojis: EmojisTab,
  moderation: LogsTab,
  bans: BansTab,
  invites: InvitesTab,
};

function headerKeys(tab: SettingsTab): [string, string, string] {
  if (tab === 'general') {
    return [
      'serverSettings.general.headerKicker',
      'serverSettings.general.title',
      'serverSettings.general.body',
    ];
  }
  const base = `serverSettings.header.${tab}`;
  return [`${base}Kicker`, `${base}Title`, `${base}Body`];
}

export default function ServerSettingsWindow({ serverId }: { serverId: string }) {
  const server = useServerStore((state) => state.servers.find((entry) => entry.id === serverId));
  const close = useCallback(() => settingsWindowStore.getState().close(), []);
  useEffect(() => {
    // The server went away (left, deleted, banned): nothing to set.
    if (!server) close();
  }, [server, close]);
  if (!server) return null;
  return <Window key={server.id} server={server} close={close} />;
}

function Window({ server, close }: { server: Server; close: () => void }) {
  const { t } = useI18n();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const roles = useServerStore((state) => state.roles[server.id] ?? NO_ROLES);
  const ownMember = useServerStore(
    (state): Member | null =>
      state.members[server.id]?.find((member) => member.userId === userId) ?? null,
  );
  const tabs = visibleTabs(server, userId);
  const [tab, setTab] = useState<SettingsTab>(() => firstTab(server, userId));
  const shown = tabs.includes(tab) ? tab : (tabs[0] ?? 'general');

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) {
        // Dialogs drawn over the window answer Escape themselves.
        if (document.querySelector('.server-dialog')) return;
        close();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const reload = useCallback(async () => {
    try {
      await shellNavigation.refreshServerStructure(server.id);
    } catch (error) {
      console.info('[servers] structure reload failed', error);
    }
  }, [server.id]);
  const storeServer = useCallback((next: Server) => serverStore.getState().updateServer(next), []);

  const Panel = PANELS[shown];
  const [kicker, title, body] = headerKeys(shown);
  return createPortal(
    <div
      className="server-settings-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div className="server-settings" role="dialog" aria-modal="true" aria-label={server.name}>
        <nav className="server-settings-nav">
          <span className="shell-kicker">{t('serverSettings.modal.kicker')}</span>
          <h2 className="server-settings-title">{server.name}</h2>
          <p className="server-settings-body">{t('serverSettings.modal.body')}</p>
          <div className="server-settings-tabs" role="tablist">
            {tabs.map((entry) => (
              <button
                key={entry}
                type="button"
                role="tab"
                aria-selected={entry === shown}
                className={`server-settings-tab${entry === shown ? ' is-active' : ''}`}
                onClick={() => setTab(entry)}
              >
                {t(`serverSettings.nav.${entry}`)}
              </button>
            ))}
          </div>
        </nav>
        <section className="server-settings-panel" role="tabpanel">
          <header className="server-settings-panel-header">
            <div>
              <span className="shell-kicker">{t(kicker)}</span>
              <h3>{t(title)}</h3>
              <p>{t(body)}</p>
            </div>
            <button
              type="button"
              className="server-settings-close"
              aria-label={t('serverSettings.modal.closeAria')}
              title={t('serverSettings.modal.closeAria')}
              onClick={close}
            >
              ×
            </button>
          </header>
          <Panel
            server={server}
            userId={userId}
            ownMember={ownMember}
            roles={roles}
            storeServer={storeServer}
            reload={reload}
            close={close}
          />
        </section>
      </div>
    </div>,
    document.body,
  );
}
