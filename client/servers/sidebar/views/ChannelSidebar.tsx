import '@assets/styles/channel-sidebar.css';
import { useCallback, useMemo, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../../core/i18n';
import { useAuthStore } from '../../../core/session/authStore';
import type { ServerRegionProps } from '../../../core/shell/regions';
import { useShellNavigation } from '../../../core/shell/regions';
import { useNotificationStore, useReadStateStore, useServerStore } from '../../../core/stores';
import type { Category, Channel, Member, Role, VoiceParticipant } from '../../../core/types';
import { sidebarPermissions, type SidebarPermissions } from '../../permissions';
import { serverDialogStore } from '../../serverList/dialogStore';
import { badgeText, nameInitial } from '../../serverList/labels';
import type { MenuPoint } from '../../serverList/menuPlacement';
import { MenuItem, PopupMenu } from '../../serverList/PopupMenu';
import { useServerVoiceView } from '../../serverList/services';
import { buildChannelTree } from '../channelTree';
import {
  categoryEndTarget,
  dropTargetKey,
  rowDropTarget,
  sameDropTarget,
  type DropTarget,
} from '../dropTargets';
import {
  CreateItemDialog,
  DeleteItemDialog,
  EditItemDialog,
  treeItemName,
  type TreeItem,
} from './ChannelDialogs';
import { ChannelMenu, hasItemMenu, type ItemAction } from './ChannelMenu';
import {
  hoverTarget,
  hoverVoiceChannel,
  isClickSuppressed,
  leaveTarget,
  leaveVoiceChannelTarget,
  pressItem,
} from './dragController';
import { previewPosition } from './dragMath';
import { dropItem } from './layoutActions';
import { PermissionsDialog } from './PermissionsDialog';
import { ServerHeader } from './ServerHeader';
import { sidebarStore, useSidebarStore } from './sidebarStore';
import { VoiceMemberList, voiceMembersOf, type VoiceMemberContext } from './VoiceMembers';
import { VoiceMemberMenu } from './VoiceMemberMenu';

const NO_CATEGORIES: Category[] = [];
const NO_CHANNELS: Channel[] = [];
const NO_MEMBERS: Member[] = [];
const NO_ROLES: Role[] = [];

export const CHANNEL_SYMBOL = { text: '#', voice: '◉', category: '≡' } as const;

function symbolOf(item: TreeItem): string {
  if (item.kind === 'category') return CHANNEL_SYMBOL.category;
  return item.channel.type === 'voice' ? CHANNEL_SYMBOL.voice : CHANNEL_SYMBOL.text;
}

function previewSubtitleKey(item: TreeItem): string {
  if (item.kind === 'category') return 'channelSidebar.preview.moveCategory';
  return item.channel.type === 'voice'
    ? 'channelSidebar.preview.moveVoiceChannel'
    : 'channelSidebar.preview.moveTextChannel';
}

type SidebarDialog =
  | {
      kind: 'create';
      itemKind: 'category' | 'channel';
      category: Category | null;
      target: DropTarget;
    }
  | { kind: 'edit' | 'permissions' | 'delete'; item: TreeItem };

type SidebarMenu =
  | { kind: 'item'; item: TreeItem; position: MenuPoint }
  | { kind: 'insert'; target: DropTarget; position: MenuPoint }
  | {
      kind: 'voiceMember';
      participant: VoiceParticipant;
      member: Member | null;
      position: MenuPoint;
    };

/** Handlers of an element that stands for a drop target while a drag runs. */
function targetHandlers(target: DropTarget) {
  return {
    onPointerMove: (event: ReactPointerEvent) => {
      event.stopPropagation();
      hoverTarget(target);
    },
    onPointerLeave: () => leaveTarget(target),
  };
}

/** The selected server's column: header, toolbar and the channel tree. */
export function ChannelSidebar({ serverId }: ServerRegionProps) {
  const { t, locale } = useI18n();
  const navigation = useShellNavigation();
  const user = useAuthStore((state) => state.user);
  const server = useServerStore((state) => state.servers.find((entry) => entry.id === serverId));
  const categories = useServerStore((state) => state.categories[serverId] ?? NO_CATEGORIES);
  const channels = useServerStore((state) => state.channels[serverId] ?? NO_CHANNELS);
  const members = useServerStore((state) => state.members[serverId] ?? NO_MEMBERS);
  const roles = useServerStore((state) => state.roles[serverId] ?? NO_ROLES);
  const activeChannelId = useServerStore((state) => state.activeChannelId);
  const unreadCounts = useReadStateStore((state) => state.counts);
  const mentionCounts = useNotificationStore((state) => state.channelTagCounts);
  const view = useServerVoiceView();
  const collapsed = useSidebarStore((state) => state.collapsed);
  const reordering = useSidebarStore((state) => !!state.reordering[serverId]);
  const itemDrag = useSidebarStore((state) =>
    state.itemDrag?.serverId === serverId ? state.itemDrag : null,
  );
  const memberDrag = useSidebarStore((state) =>
    state.memberDrag?.serverId === serverId ? state.memberDrag : null,
  );
  const [dialog, setDialog] = useState<SidebarDialog | null>(null);
  const [menu, setMenu] = useState<SidebarMenu | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const closeDialog = useCallback(() => setDialog(null), []);
  const tree = useMemo(
    () => buildChannelTree(categories, channels, locale),
    [categories, channels, locale],
  );

  if (!server) return null;
  const perms: SidebarPermissions = sidebarPermissions(server, user?.id);
  const reload = navigation.refreshServerStructure;
  const canDrag = perms.ManageChannelOrder && !reordering;
  const topLevelEnd: DropTarget = { kind: 'topLevel', index: tree.topLevel.length };

  const openCreate = (
    itemKind: 'category' | 'channel',
    category: Category | null,
    target: DropTarget,
  ) => setDialog({ kind: 'create', itemKind, category, target });

  const categoryById = (id: string) => categories.find((category) => category.id === id) ?? null;

  const startItemDrag = (item: TreeItem, event: ReactPointerEvent) => {
    if (!canDrag) return;
    pressItem(
      {
        serverId,
        item:
          item.kind === 'category'
            ? { kind: 'category', id: item.category.id }
            : { kind: 'channel', id: item.channel.id },
        name: treeItemName(item),
        symbol: symbolOf(item),
        subtitleKey: previewSubtitleKey(item),
        onDrop: (moved, target) => dropItem(serverId, moved, target, reload),
      },
      event,
    );
  };

  const openItemMenu = (item: TreeItem, event: React.MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (!hasItemMenu(item, perms)) return;
    setMenu({
      kind: 'item',
      item,
      position: { left: event.clientX, top: event.clientY },
    });
  };

  const openInsertMenu = (target: DropTarget, event: React.MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (!perms.CreateChannels) return;
    setMenu({
      kind: 'insert',
      target,
      position: { left: event.clientX, top: event.clientY },
    });
  };

  const onItemAction = (item: TreeItem, action: ItemAction) => {
    if (action === 'create' && item.kind === 'category') {
      const count = tree.topLevel.find(
        (entry) => entry.kind === 'category' && entry.category.id === item.category.id,
      );
      const size = count?.kind === 'category' ? count.channels.length : 0;
      openCreate('channel', item.category, categoryEndTarget(item.category.id, size));
      return;
    }
    if (action !== 'create') setDialog({ kind: action, item });
  };

  const voiceContext: VoiceMemberContext = {
    server,
    user,
    members,
    roles,
    view,
    reordering,
    onMenu: (participant, member, x, y) =>
      setMenu({ kind: 'voiceMember', participant, member, position: { left: x, top: y } }),
  };

  const slot = (target: DropTarget) => (
    <div
      key={`slot-${dropTargetKey(target)}`}
      className={`channel-drop-slot${itemDrag?.active && sameDropTarget(itemDrag.target, target) ? ' is-active' : ''}`}
      data-target={dropTargetKey(target)}
      {...targetHandlers(target)}
      onContextMenu={(event) => openInsertMenu(target, event)}
    />
  );

  const channelRow = (channel: Channel, categoryId: string | null, index: number) => {
    const item: TreeItem = { kind: 'channel', channel };
    const isVoice = channel.type === 'voice';
    const selected = channel.id === activeChannelId;
    const connected = view.sessionChannelId === channel.id;
    const unread = channel.type === 'text' && !selected && (unreadCounts[channel.id] ?? 0) > 0;
    const mentions = channel.type === 'text' ? badgeText(mentionCounts[channel.id] ?? 0) : null;
    const voiceCount = isVoice ? voiceMembersOf(channel.id, view).length : 0;
    const rowTarget = rowDropTarget(categoryId, index);
    const afterRowTarget = rowDropTarget(categoryId, index + 1);
    const dragging =
      itemDrag?.active && itemDrag.item.kind === 'channel' && itemDrag.item.id === channel.id;
    const voiceDropActive =
      isVoice && memberDrag?.active && memberDrag.targetChannelId === channel.id;
    return (
      <div key={channel.id} className="channel-entry">
        <div
          role="button"
          tabIndex={0}
          data-channel-id={channel.id}
          className={[
            'channel-row',
            isVoice ? 'is-voice' : 'is-text',
            selected ? 'is-active' : '',
            connected ? 'is-connected' : '',
            unread ? 'is-unread' : '',
            dragging ? 'is-dragging' : '',
            voiceDropActive ? 'is-voice-drop-active' : '',
          ]
            .filter(Boolean)
            .join(' ')}
          onPointerDown={(event) => startItemDrag(item, event)}
          onPointerMove={(event) => {
            event.stopPropagation();
            // The upper half of a row stands for the slot before it, the lower half for the one after.
            const box = event.currentTarget.getBoundingClientRect();
            const lowerHalf = box.height > 0 && event.clientY > box.top + box.height / 2;
            hoverTarget(lowerHalf ? afterRowTarget : rowTarget);
            if (isVoice) hoverVoiceChannel(channel.id);
          }}
          onPointerLeave={() => {
            leaveTarget(rowTarget);
            leaveTarget(afterRowTarget);
            if (isVoice) leaveVoiceChannelTarget(channel.id);
          }}
          onClick={() => {
            if (isClickSuppressed()) return;
            navigation.selectChannel(channel);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              navigation.selectChannel(channel);
            }
          }}
          onContextMenu={(event) => openItemMenu(item, event)}
        >
          <span className="channel-row-symbol" aria-hidden="true">
            {isVoice ? CHANNEL_SYMBOL.voice : CHANNEL_SYMBOL.text}
          </span>
          <span className="channel-row-name">{channel.name}</span>
          {mentions && <span className="channel-row-mentions">{mentions}</span>}
          {voiceCount > 0 && <span className="channel-row-count">{voiceCount}</span>}
          {connected && !selected && (
            <span className="channel-row-connected">{t('channelSidebar.voice.connected')}</span>
          )}
        </div>
        {isVoice && (
          <div
            onPointerMove={() => hoverVoiceChannel(channel.id)}
            onPointerLeave={() => leaveVoiceChannelTarget(channel.id)}
          >
            <VoiceMemberList channel={channel} context={voiceContext} />
          </div>
        )}
      </div>
    );
  };

  const treeNodes = [slot({ kind: 'topLevel', index: 0 })];
  tree.topLevel.forEach((entry, i) => {
    if (entry.kind === 'channel') {
      treeNodes.push(channelRow(entry.channel, null, i));
    } else {
      const category = entry.category;
      const item: TreeItem = { kind: 'category', category };
      const isCollapsed = !!collapsed[category.id];
      const endTarget = categoryEndTarget(category.id, entry.channels.length);
      const dragging =
        itemDrag?.active && itemDrag.item.kind === 'category' && itemDrag.item.id === category.id;
      const toggle = () => sidebarStore.getState().toggleCollapsed(category.id);
      treeNodes.push(
        <div key={category.id} className={`channel-category${dragging ? ' is-dragging' : ''}`}>
          <div
            role="button"
            tabIndex={0}
            aria-expanded={!isCollapsed}
            data-category-id={category.id}
            className={`channel-category-header${isCollapsed ? ' is-collapsed' : ''}`}
            onPointerDown={(event) => startItemDrag(item, event)}
            {...targetHandlers(endTarget)}
            onClick={() => {
              if (isClickSuppressed()) return;
              toggle();
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                toggle();
              }
            }}
            onContextMenu={(event) => openItemMenu(item, event)}
          >
            <span className="channel-category-chevron" aria-hidden="true">
              ▾
            </span>
            <span className="channel-category-name">{category.name}</span>
          </div>
          <div
            className={`channel-category-children${isCollapsed ? ' is-collapsed' : ''}`}
            {...targetHandlers(endTarget)}
          >
            {slot({ kind: 'category', categoryId: category.id, index: 0 })}
            {entry.channels.flatMap((channel, j) => [
              channelRow(channel, category.id, j),
              slot({ kind: 'category', categoryId: category.id, index: j + 1 }),
            ])}
          </div>
        </div>,
      );
    }
    treeNodes.push(slot({ kind: 'topLevel', index: i + 1 }));
  });

  return (
    <section className="channel-sidebar">
      <ServerHeader
        server={server}
        perms={perms}
        onCreate={(itemKind) => openCreate(itemKind, null, topLevelEnd)}
        onInvite={() => serverDialogStore.getState().openInvite(serverId)}
        onRemove={() => serverDialogStore.getState().openConfirm(serverId, 'sidebar')}
      />
      <div className="channel-sidebar-toolbar">
        <span className="channel-sidebar-toolbar-label">
          {t('channelSidebar.toolbar.channels')}
        </span>
        {perms.CreateChannels && (
          <>
            <button
              type="button"
              className="channel-sidebar-tool"
              title={t('channelSidebar.toolbar.addChannel')}
              aria-label={t('channelSidebar.toolbar.addChannel')}
              onClick={() => openCreate('channel', null, topLevelEnd)}
            >
              {CHANNEL_SYMBOL.text}
            </button>
            <button
              type="button"
              className="channel-sidebar-tool"
              title={t('channelSidebar.toolbar.addCategory')}
              aria-label={t('channelSidebar.toolbar.addCategory')}
              onClick={() => openCreate('category', null, topLevelEnd)}
            >
              {CHANNEL_SYMBOL.category}
            </button>
          </>
        )}
      </div>
      <div
        className={`channel-tree${reordering ? ' is-reordering' : ''}`}
        onContextMenu={(event) => openInsertMenu(topLevelEnd, event)}
      >
        {treeNodes}
      </div>

      {itemDrag?.active &&
        createPortal(
          <div className="channel-drag-preview" style={previewPosition(itemDrag.pointer)}>
            <span className="channel-drag-preview-symbol">{itemDrag.symbol}</span>
            <span className="channel-drag-preview-copy">
              <strong>{itemDrag.name}</strong>
              <small>{t(itemDrag.subtitleKey)}</small>
            </span>
          </div>,
          document.body,
        )}
      {memberDrag?.active &&
        createPortal(
          <div
            className="channel-drag-preview is-member"
            style={previewPosition(memberDrag.pointer)}
          >
            <span className="channel-drag-preview-symbol">{nameInitial(memberDrag.name)}</span>
            <span className="channel-drag-preview-copy">
              <strong>{memberDrag.name}</strong>
              <small>{t('channelSidebar.preview.voiceDrop')}</small>
            </span>
          </div>,
          document.body,
        )}

      {menu?.kind === 'item' && (
        <ChannelMenu
          item={menu.item}
          position={menu.position}
          perms={perms}
          onClose={closeMenu}
          onAction={(action) => onItemAction(menu.item, action)}
        />
      )}
      {menu?.kind === 'insert' && (
        <PopupMenu
          position={menu.position}
          onClose={closeMenu}
          closeOnScroll
          className="channel-insert-menu"
        >
          <MenuItem
            label={t('channelSidebar.serverMenu.createChannel')}
            onSelect={() => {
              const target = menu.target;
              closeMenu();
              openCreate(
                'channel',
                target.kind === 'category' ? categoryById(target.categoryId) : null,
                target,
              );
            }}
          />
        </PopupMenu>
      )}
      {menu?.kind === 'voiceMember' && (
        <VoiceMemberMenu
          server={server}
          userId={user?.id ?? null}
          participant={menu.participant}
          member={menu.member}
          position={menu.position}
          onClose={closeMenu}
        />
      )}

      {dialog?.kind === 'create' && (
        <CreateItemDialog
          serverId={serverId}
          kind={dialog.itemKind}
          category={dialog.category}
          target={dialog.target}
          reload={reload}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === 'edit' && (
        <EditItemDialog
          serverId={serverId}
          item={dialog.item}
          reload={reload}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === 'permissions' && (
        <PermissionsDialog
          serverId={serverId}
          item={dialog.item}
          reload={reload}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === 'delete' && (
        <DeleteItemDialog
          serverId={serverId}
          item={dialog.item}
          reload={reload}
          onClose={closeDialog}
        />
      )}
    </section>
  );
}
