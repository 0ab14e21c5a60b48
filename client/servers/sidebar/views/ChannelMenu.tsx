import { useState } from 'react';
import { getApiErrorText } from '../../../core/api/errorText';
import { messageApi } from '../../../core/api/endpoints/message';
import { useI18n } from '../../../core/i18n';
import { toast } from '../../../core/stores';
import type { SidebarPermissions } from '../../permissions';
import type { MenuPoint } from '../../serverList/menuPlacement';
import { MenuItem, PopupMenu, SubmenuItem } from '../../serverList/PopupMenu';
import type { TreeItem } from './ChannelDialogs';
import { MUTE_DURATIONS, NOTIFICATION_LEVELS, muteUntil } from './channelOptions';

/** Whether the item has a context menu at all for these rights. */
export function hasItemMenu(item: TreeItem, perms: SidebarPermissions): boolean {
  if (item.kind === 'category') {
    return perms.CreateChannels || perms.EditChannels || perms.DeleteChannels;
  }
  return perms.EditChannels || perms.DeleteChannels;
}

export type ItemAction = 'create' | 'edit' | 'permissions' | 'delete';

export interface ChannelMenuProps {
  item: TreeItem;
  position: MenuPoint;
  perms: SidebarPermissions;
  onAction: (action: ItemAction) => void;
  onClose: () => void;
}

async function setLevel(
  channelId: string,
  level: (typeof NOTIFICATION_LEVELS)[number],
  t: (key: string) => string,
) {
  try {
    await messageApi.setNotificationLevel(channelId, level);
    toast.success(t(`channelSidebar.notifications.success.${level}`));
  } catch (error) {
    toast.error(getApiErrorText(error, 'channelSidebar.notifications.failed'));
  }
}

async function setMute(
  channelId: string,
  key: string,
  minutes: number,
  t: (key: string) => string,
) {
  try {
    await messageApi.setMute(channelId, muteUntil(minutes));
    toast.success(t(`channelSidebar.muteSubmenu.success.${key}`));
  } catch (error) {
    toast.error(getApiErrorText(error, 'channelSidebar.muteSubmenu.failed'));
  }
}

/** The context menu of a channel or category row. */
export function ChannelMenu({ item, position, perms, onAction, onClose }: ChannelMenuProps) {
  const { t } = useI18n();
  const [muteOpen, setMuteOpen] = useState(false);
  const act = (action: ItemAction) => {
    onClose();
    onAction(action);
  };
  const channelId = item.kind === 'channel' ? item.channel.id : null;

  return (
    <PopupMenu position={position} onClose={onClose} closeOnScroll className="channel-menu">
      {item.kind === 'category' && perms.CreateChannels && (
        <MenuItem
          label={t('channelSidebar.serverMenu.createChannel')}
          onSelect={() => act('create')}
        />
      )}
      <MenuItem
        label={t('common.settings')}
        disabled={!perms.EditChannels}
        onSelect={() => act('edit')}
      />
      <MenuItem
        label={t('common.permissions')}
        disabled={!perms.EditChannels}
        onSelect={() => act('permissions')}
      />
      {channelId !== null && (
        <>
          <span className="popup-menu-section">{t('channelSidebar.notifications.label')}</span>
          {NOTIFICATION_LEVELS.map((level) => (
            <MenuItem
              key={level}
              label={t(`channelSidebar.notifications.${level}`)}
              onSelect={() => {
                onClose();
                void setLevel(channelId, level, t);
              }}
            />
          ))}
          <SubmenuItem
            label={t('channelSidebar.muteSubmenu.label')}
            open={muteOpen}
            onToggle={() => setMuteOpen((open) => !open)}
            submenuClassName="channel-mute-submenu"
          >
            {MUTE_DURATIONS.map(({ key, minutes }) => (
              <MenuItem
                key={key}
                label={t(`channelSidebar.muteSubmenu.${key}`)}
                onSelect={() => {
                  onClose();
                  void setMute(channelId, key, minutes, t);
                }}
              />
            ))}
          </SubmenuItem>
        </>
      )}
      {perms.DeleteChannels && (
        <MenuItem danger label={t('common.delete')} onSelect={() => act('delete')} />
      )}
    </PopupMenu>
  );
}
