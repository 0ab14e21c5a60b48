// Changing the channel tree: a computed layout is shown at once and sent
// whole in one request; a failure reloads the service's order.
import { getApiErrorText } from '../../../core/api/errorText';
import { serverApi } from '../../../core/api/endpoints/server';
import { t } from '../../../core/i18n';
import { serverStore, toast } from '../../../core/stores';
import type { Category, Channel } from '../../../core/types';
import type { DropTarget, LayoutItem } from '../dropTargets';
import {
  computeLayout,
  computeLayoutWithNewItem,
  toLayoutRequest,
  type ComputedLayout,
} from '../layout';
import { cancelDrag } from './dragController';
import { sidebarStore } from './sidebarStore';

/** Reloads a server's structure from the service. */
export type StructureReload = (serverId: string) => Promise<unknown>;

function held(serverId: string): { categories: Category[]; channels: Channel[] } {
  const state = serverStore.getState();
  return {
    categories: state.categories[serverId] ?? [],
    channels: state.channels[serverId] ?? [],
  };
}

function reloadQuietly(reload: StructureReload, serverId: string): Promise<void> {
  return reload(serverId).then(
    () => undefined,
    (error: unknown) => console.warn('[servers] structure reload failed', error),
  );
}

/**
 * Puts the layout into the store, marks the tree as reordering and sends the
 * whole layout, even when nothing moved. On failure: toast, then reload.
 */
export async function applyLayout(
  serverId: string,
  layout: ComputedLayout<Category, Channel>,
  reload: StructureReload,
): Promise<boolean> {
  const store = serverStore.getState();
  store.setCategories(serverId, layout.categories);
  store.setChannels(serverId, layout.channels);
  cancelDrag();
  sidebarStore.getState().setReordering(serverId, true);
  try {
    await serverApi.reorderChannelLayout(serverId, toLayoutRequest(layout));
    return true;
  } catch (error) {
    console.warn('[servers] saving the channel order failed', error);
    toast.error(t('channelSidebar.reorderFailed'));
    await reloadQuietly(reload, serverId);
    return false;
  } finally {
    sidebarStore.getState().setReordering(serverId, false);
  }
}

/** A dragged item dropped on a target; an invalid move changes nothing. */
export function dropItem(
  serverId: string,
  item: LayoutItem,
  target: DropTarget,
  reload: StructureReload,
): void {
  const { categories, channels } = held(serverId);
  const layout = computeLayout(categories, channels, item, target);
  if (layout) void applyLayout(serverId, layout, reload);
}

export interface CreateRequest {
  kind: 'category' | 'channel';
  name: string;
  topic: string;
  type: 'text' | 'voice';
  categoryId: string | null;
  target: DropTarget;
}

/**
 * Creates the category or channel, then moves it from the very end to the
 * chosen slot with one layout request; when that cannot be computed the
 * structure is reloaded instead. Resolves false when the create failed.
 */
export async function createAtTarget(
  serverId: string,
  request: CreateRequest,
  reload: StructureReload,
): Promise<boolean> {
  let created: { kind: 'category'; category: Category } | { kind: 'channel'; channel: Channel };
  try {
    if (request.kind === 'category') {
      created = {
        kind: 'category',
        category: await serverApi.createCategory(serverId, request.name),
      };
    } else {
      const topic = request.topic.trim();
      created = {
        kind: 'channel',
        channel: await serverApi.createChannel(serverId, {
          name: request.name,
          topic: topic === '' ? null : topic,
          type: request.type,
          categoryId: request.categoryId,
        }),
      };
    }
  } catch (error) {
    toast.error(
      getApiErrorText(
        error,
        request.kind === 'category'
          ? 'channelSidebar.createCategoryFailed'
          : 'channelSidebar.createChannelFailed',
      ),
    );
    return false;
  }
  const { categories, channels } = held(serverId);
  const layout = computeLayoutWithNewItem(categories, channels, created, request.target);
  if (layout) void applyLayout(serverId, layout, reload);
  else void reloadQuietly(reload, serverId);
  return true;
}

/** Moves a member to another voice channel; the realtime events show the result. */
export async function moveVoiceMember(
  serverId: string,
  userId: string,
  sourceChannelId: string,
  targetChannelId: string,
): Promise<void> {
  if (sourceChannelId === targetChannelId) return;
  const sidebar = sidebarStore.getState();
  sidebar.setPendingMove(serverId, userId, true);
  try {
    await serverApi.moveMemberVoiceChannel(serverId, userId, targetChannelId);
  } catch (error) {
    toast.error(getApiErrorText(error, 'moderation.moveMemberFailed'));
  } finally {
    sidebarStore.getState().setPendingMove(serverId, userId, false);
  }
}
