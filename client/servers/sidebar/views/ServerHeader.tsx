import { useCallback, useState } from 'react';
import { useI18n } from '../../../core/i18n';
import type { Server } from '../../../core/types';
import type { SidebarPermissions } from '../../permissions';
import { serverInitials } from '../../serverList/labels';
import type { MenuPoint } from '../../serverList/menuPlacement';
import { MenuItem, PopupMenu } from '../../serverList/PopupMenu';
import { serverViewServices } from '../../serverList/services';

export interface ServerHeaderProps {
  server: Server;
  perms: SidebarPermissions;
  onCreate: (kind: 'category' | 'channel') => void;
  onInvite: () => void;
  onRemove: () => void;
}

/** Background, icon or initials, name, and the server menu every member can open. */
export function ServerHeader({ server, perms, onCreate, onInvite, onRemove }: ServerHeaderProps) {
  const { t } = useI18n();
  const [menu, setMenu] = useState<MenuPoint | null>(null);
  const close = useCallback(() => setMenu(null), []);
  const open = (x: number, y: number) => setMenu({ left: x, top: y });
  const canOpenSettings =
    perms.isOwner || perms.ManageServerSettings || perms.ManageRoles || perms.ManageInvites;
  const run = (action: () => void) => () => {
    close();
    action();
  };

  return (
    <header className="channel-sidebar-header">
      {server.backgroundUrl && (
        <img
          className="channel-sidebar-background"
          src={server.backgroundUrl}
          alt={t('channelSidebar.backgroundAlt', { name: server.name })}
        />
      )}
      <button
        type="button"
        className="channel-sidebar-server"
        aria-label={t('channelSidebar.serverMenuAria', { name: server.name })}
        aria-haspopup="menu"
        onClick={(event) => {
          const rect = event.currentTarget.getBoundingClientRect();
          open(rect.left, rect.bottom);
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          open(event.clientX, event.clientY);
        }}
      >
        {server.iconUrl ? (
          <img className="channel-sidebar-server-icon" src={server.iconUrl} alt="" />
        ) : (
          <span className="channel-sidebar-server-icon is-initials">
            {serverInitials(server.name)}
          </span>
        )}
        <span className="channel-sidebar-server-name">{server.name}</span>
        <span className="channel-sidebar-server-chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      {menu && (
        <PopupMenu position={menu} onClose={close} closeOnScroll className="server-menu">
          {canOpenSettings && (
            <MenuItem
              label={t('channelSidebar.serverMenu.settings')}
              onSelect={run(() => serverViewServices().openServerSettings(server.id))}
            />
          )}
          {perms.CreateInvites && (
            <MenuItem label={t('channelSidebar.serverMenu.invite')} onSelect={run(onInvite)} />
          )}
          {perms.CreateChannels && (
            <>
              <MenuItem
                label={t('channelSidebar.serverMenu.createChannel')}
                onSelect={run(() => onCreate('channel'))}
              />
              <MenuItem
                label={t('channelSidebar.serverMenu.createCategory')}
                onSelect={run(() => onCreate('category'))}
              />
            </>
          )}
          <MenuItem
            danger
            label={t(
              perms.isOwner
                ? 'channelSidebar.serverMenu.deleteServer'
                : 'channelSidebar.serverMenu.leaveServer',
            )}
            onSelect={run(onRemove)}
          />
        </PopupMenu>
      )}
    </header>
  );
}
