// Deleting a server (its owner) or leaving it (everyone else).
import { getApiErrorText } from '../../core/api/errorText';
import { serverApi } from '../../core/api/endpoints/server';
import { t } from '../../core/i18n';
import { leaveServer } from '../../core/realtime';
import { serverStore, toast, workspaceStore } from '../../core/stores';
import type { Server } from '../../core/types';
import type { ConfirmOrigin } from './dialogStore';

export type RemovalMode = 'delete' | 'leave';

/** The navigation steps a removal takes. */
export interface RemovalNavigation {
  leaveVoiceChannel: () => Promise<void>;
  selectServer: (serverId: string) => Promise<void>;
  selectHome: () => void;
}

export interface RemovalRequest {
  server: Server;
  mode: RemovalMode;
  origin: ConfirmOrigin;
  /** The voice channel the user's session sits in, or null. */
  sessionChannelId: string | null;
}

/** The exact, case-sensitive name check of the delete confirmation. */
export function deleteConfirmed(typed: string, serverName: string): boolean {
  return typed.trim() === serverName;
}

/**
 * Ends the voice session when it sits in this server, then deletes or
 * leaves, leaves the server's hub group and drops the server from the store.
 * Resolves true on success; a failure is shown as a toast and nothing is
 * removed.
 */
export async function removeServer(
  request: RemovalRequest,
  navigation: RemovalNavigation,
): Promise<boolean> {
  const { server, mode, origin, sessionChannelId } = request;
  try {
    const state = serverStore.getState();
    const isOpen =
      state.activeServerId === server.id && workspaceStore.getState().activeWorkspace === 'server';
    const voiceHere =
      sessionChannelId !== null &&
      (state.channels[server.id] ?? []).some((channel) => channel.id === sessionChannelId);
    // From the server list only the open server's channels are known for sure.
    if (voiceHere && (origin === 'sidebar' || state.activeServerId === server.id)) {
      await navigation.leaveVoiceChannel();
    }
    if (mode === 'delete') await serverApi.delete(server.id);
    else await serverApi.leave(server.id);

    leaveServer(server.id).catch((error: unknown) =>
      console.warn('[servers] leaving the server group failed', error),
    );
    serverStore.getState().removeServer(server.id);
    if (origin === 'sidebar') {
      navigation.selectHome();
    } else if (isOpen) {
      const next = serverStore.getState().servers[0];
      if (next) void navigation.selectServer(next.id);
    }
    toast.success(
      t(mode === 'delete' ? 'serverManage.success.delete' : 'serverManage.success.leave'),
    );
    return true;
  } catch (error) {
    toast.error(
      getApiErrorText(
        error,
        mode === 'delete' ? 'serverManage.error.delete' : 'serverManage.error.leave',
      ),
    );
    return false;
  }
}
