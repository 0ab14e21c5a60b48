import '@assets/styles/server-list.css';
import appIcon from '@assets/icons/128x128.png';
import { useCallback, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import { useShellNavigation } from '../../core/shell/regions';
import {
  useNotificationStore,
  useReadStateStore,
  useServerStore,
  useWorkspaceStore,
} from '../../core/stores';
import type { Server } from '../../core/types';
import { canOpenServerSettingsFromList, isServerOwner } from '../permissions';
import { serverDialogStore } from './dialogStore';
import { badgeText, serverInitials } from './labels';
import { placeAtPointer, type MenuPoint } from './menuPlacement';
import { MenuItem, PopupMenu } from './PopupMenu';
import { ServerDialogs } from './ServerDialogs';
import { serverViewServices } from './services';

/** Room the server menu needs from the window's right and bottom edges. */
const MENU_RIGHT_ROOM = 212;
const MENU_BOTTOM_ROOM = 96;

function sumCounts(counts: Record<string, number>): number {
  let total = 0;
  for (const value of Object.values(counts))
    if (Number.isFinite(value) && value > 0) total += value;
  return total;
}

export function ServerAvatar({ server, className }: { server: Server; className: string }) {
  return server.iconUrl ? (
    <img className={className} src={server.iconUrl} alt="" draggable={false} />
  ) : (
    <span className={`${className} is-initials`}>{serverInitials(server.name)}</span>
  );
}

interface ServerMenuState {
  server: Server;
  position: MenuPoint;
}

/** The column of server buttons with the home button and "+". */
export function ServerRail() {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const servers = useServerStore((state) => state.servers);
  const activeServerId = useServerStore((state) => state.activeServerId);
  const workspace = useWorkspaceStore((state) => state.activeWorkspace);
  const centreUnread = useNotificationStore((state) => state.unreadCount);
  const channelUnread = useReadStateStore((state) => sumCounts(state.counts));
  const [menu, setMenu] = useState<ServerMenuState | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const homeBadge = badgeText(
    (Number.isFinite(centreUnread) ? Math.max(0, centreUnread) : 0) + channelUnread,
  );

  return (
    <nav className="server-rail" aria-label={t('serverSidebar.dockLabel')}>
      <button
        type="button"
        className={`server-rail-home${workspace === 'friends' ? ' is-active' : ''}`}
        aria-label={t('serverSidebar.homeAria')}
        title="Murvane"
        onClick={() => navigation.selectHome()}
      >
        <img src={appIcon} alt="Murvane" width={128} height={128} draggable={false} />
        {homeBadge && <span className="server-rail-badge">{homeBadge}</span>}
      </button>
      <span className="server-rail-divider" aria-hidden="true" />
      <div className="server-rail-list">
        {servers.map((server) => (
          <button
            key={server.id}
            type="button"
            className={`server-rail-button${
              workspace === 'server' && activeServerId === server.id ? ' is-active' : ''
            }`}
            title={server.name}
            aria-label={server.name}
            onClick={() => void navigation.selectServer(server.id)}
            onContextMenu={(event) => {
              event.preventDefault();
              setMenu({
                server,
                position: placeAtPointer(
                  event.clientX,
                  event.clientY,
                  MENU_RIGHT_ROOM,
                  MENU_BOTTOM_ROOM,
                ),
              });
            }}
          >
            <ServerAvatar server={server} className="server-rail-icon" />
          </button>
        ))}
      </div>
      <button
        type="button"
        className="server-rail-add"
        aria-label={t('serverSidebar.addServer')}
        title={t('serverSidebar.addServer')}
        onClick={() => serverDialogStore.getState().openAddServer()}
      >
        +
      </button>
      {menu && (
        <PopupMenu position={menu.position} onClose={closeMenu} className="server-rail-menu">
          {canOpenServerSettingsFromList(menu.server, userId) && (
            <MenuItem
              label={t('serverSidebar.menu.settings')}
              onSelect={() => {
                const serverId = menu.server.id;
                closeMenu();
                void navigation.selectServer(serverId);
                serverViewServices().openServerSettings(serverId);
              }}
            />
          )}
          <MenuItem
            danger
            label={t(
              isServerOwner(menu.server, userId)
                ? 'serverSidebar.menu.delete'
                : 'serverSidebar.menu.leave',
            )}
            onSelect={() => {
              const serverId = menu.server.id;
              closeMenu();
              serverDialogStore.getState().openConfirm(serverId, 'list');
            }}
          />
        </PopupMenu>
      )}
      <ServerDialogs />
    </nav>
  );
}
