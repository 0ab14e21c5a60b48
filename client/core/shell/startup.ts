// The first load of the application page after a sign-in or a start with a
// stored session.
import {
  conversationStore,
  notificationStore,
  serverStore,
  workspaceStore,
  type CenterSnapshot,
} from '../stores';
import type { ConversationSummary, Server } from '../types';
import type { ShellNavigation } from './navigation';
import type { ShellServices } from './services';

function emptyCenter(): CenterSnapshot {
  return { notifications: [], channelTagCounts: {}, unreadCount: 0 };
}

/** Resumes the voice session recorded before a reload; true when one was resumed. */
export async function resumeVoice(
  nav: ShellNavigation,
  services: ShellServices,
  servers: Server[],
  conversations: ConversationSummary[],
): Promise<boolean> {
  const record = services.voice.peekVoiceResume();
  if (!record) return false;
  if (record.scope === 'conversation') {
    if (!conversations.some((summary) => summary.id === record.roomId)) return false;
    services.voice.clearViewedScreenShare();
    const workspace = workspaceStore.getState();
    workspace.setActiveWorkspace('friends');
    workspace.setSelectedDirectContact(null);
    workspace.setSelectedConversationId(record.roomId);
    Promise.resolve(services.voice.joinConversationVoice(record.roomId)).catch((error: unknown) =>
      console.warn('[app] resuming the conversation call failed', error),
    );
    return true;
  }
  const serverId = record.serverId;
  if (!serverId || !servers.some((server) => server.id === serverId)) return false;
  await nav.selectServer(serverId);
  const channel = (serverStore.getState().channels[serverId] ?? []).find(
    (entry) => entry.id === record.roomId && entry.type === 'voice',
  );
  if (!channel) return false;
  nav.selectChannel(channel);
  return true;
}

/**
 * Loads servers, notification centre, friends and conversations in parallel,
 * then starts the realtime connection and picks what to show. `cancelled`
 * tells when the page went away meanwhile; nothing is applied after that.
 */
export async function runApplicationStartup(
  nav: ShellNavigation,
  services: ShellServices,
  cancelled: () => boolean = () => false,
): Promise<void> {
  const { api, realtime } = services;
  const serversLoad = api.servers.getAll().then(
    (servers) => ({ ok: true as const, servers }),
    (error: unknown) => {
      console.warn('[app] loading the servers failed', error);
      return { ok: false as const };
    },
  );
  const centerLoad = api.notifications.getCenter().catch(() => emptyCenter());
  const friendsLoad = nav.refreshFriendsOverview();
  const conversationsLoad = api.conversations.getAll().then(
    (list) => {
      if (!cancelled()) {
        conversationStore.getState().setConversationSummaries(list);
        // Without conversations there are no calls to look at.
        if (list.length > 0) {
          void nav.loadConversationVoiceSnapshot(list.map((summary) => summary.id));
        }
      }
      return list;
    },
    (): ConversationSummary[] => [],
  );
  const [servers, center, , conversations] = await Promise.all([
    serversLoad,
    centerLoad,
    friendsLoad,
    conversationsLoad,
  ]);
  if (cancelled() || !servers.ok) return;

  notificationStore.getState().applyCenterSnapshot(center);
  // An invite accepted while the page loads adds and opens its server on its
  // own; a list fetched before that join finished must not drop the server.
  const loaded = servers.servers;
  const addedMeanwhile = serverStore
    .getState()
    .servers.filter((held) => !loaded.some((server) => server.id === held.id));
  serverStore.getState().setServers([...loaded, ...addedMeanwhile]);
  try {
    await realtime.startSignalR();
  } catch (error) {
    console.warn('[app] starting the realtime connection failed', error);
  }
  if (cancelled()) return;

  const resumed = await resumeVoice(nav, services, servers.servers, conversations);
  if (resumed || cancelled()) return;
  // Decided only now: an invite may open its server at any point of the
  // start-up, also while the realtime connection starts, and keeps it on screen.
  const { activeServerId, servers: held } = serverStore.getState();
  if (activeServerId !== null && held.some((server) => server.id === activeServerId)) return;
  const first = loaded[0];
  if (first) await nav.selectServer(first.id);
}
