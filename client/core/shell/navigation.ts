// The navigation operations of the application page: selecting servers,
// channels and conversations, opening notifications and invites, and the
// few social actions the shell runs on behalf of its views.
import { getApiErrorText } from '../api/errorText';
import { isApiError } from '../api/errors';
import { t } from '../i18n';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  loadServerSnapshot,
  notificationStore,
  readStateStore,
  serverStore,
  toast,
  workspaceStore,
} from '../stores';
import {
  toVoiceParticipant,
  type Channel,
  type ConversationSummary,
  type FriendsOverview,
  type Member,
  type NotificationItem,
  type Server,
  type VoiceParticipant,
} from '../types';
import { contactFor, personName, type Person } from './contacts';
import { sortConversations } from './conversations';
import { shellPageStore } from './pageStore';
import type { QuickSwitcherEntry } from './quickSwitcher';
import { shellServices, type NotificationTarget, type ShellServices } from './services';

const ALREADY_MEMBER = 'invites.already_member';

function errorCode(error: unknown): string | undefined {
  return isApiError(error) ? error.body?.code : undefined;
}

function emptyOverview(): FriendsOverview {
  return {
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blockedUsers: [],
    blockedByUsers: [],
  };
}

function firstTextChannel(channels: Channel[]): Channel | undefined {
  return channels.find((channel) => channel.type === 'text');
}

function heldServer(serverId: string): Server | undefined {
  return serverStore.getState().servers.find((server) => server.id === serverId);
}

/** Replaces the held record of the server, or adds it. */
function storeServer(server: Server): void {
  const store = serverStore.getState();
  if (heldServer(server.id)) store.updateServer(server);
  else store.addServer(server);
}

/**
 * After a server's channels load: keep the channel selection when it is
 * still in the list, else fall back to the first text channel.
 */
export function applyChannelSelection(channels: Channel[]): void {
  const store = serverStore.getState();
  const first = firstTextChannel(channels)?.id ?? null;
  const textIds = new Set(
    channels.filter((channel) => channel.type === 'text').map((channel) => channel.id),
  );
  if (store.activeTextChannelId === null || !textIds.has(store.activeTextChannelId)) {
    store.setActiveTextChannel(first);
  }
  const active = serverStore.getState().activeChannelId;
  if (active === null || !channels.some((channel) => channel.id === active)) {
    serverStore.getState().setActiveChannel(first);
  }
}

export type ShellNavigation = ReturnType<typeof createShellNavigation>;

export function createShellNavigation(services: () => ShellServices) {
  const takenUpInvites = new Set<string>();

  const logFailure = (what: string) => (error: unknown) =>
    console.warn(`[app] ${what} failed`, error);

  const joinServerGroup = (serverId: string) => {
    services().realtime.joinServer(serverId).catch(logFailure('joining the server group'));
  };

  const startVoice = (what: string, run: () => Promise<void> | void) => {
    try {
      Promise.resolve(run()).catch(logFailure(what));
    } catch (error) {
      logFailure(what)(error);
    }
  };

  const loadSnapshot = (serverId: string): Promise<Channel[]> => {
    const { api, voice } = services();
    return loadServerSnapshot(serverId, {
      api: api.servers,
      voice: {
        setChannelParticipantsSnapshot: (ids, participants) =>
          voice.setChannelParticipantsSnapshot(ids, participants),
      },
    });
  };

  const selectConversation = (conversationId: string) => {
    workspaceStore.getState().setSelectedConversationId(conversationId);
  };

  const refreshServerStructure = (serverId: string): Promise<Channel[]> => loadSnapshot(serverId);

  const selectServer = async (serverId: string): Promise<void> => {
    services().voice.clearViewedScreenShare();
    workspaceStore.getState().setActiveWorkspace('server');
    serverStore.getState().setActiveServer(serverId);
    joinServerGroup(serverId);
    let channels: Channel[];
    try {
      channels = await loadSnapshot(serverId);
    } catch (error) {
      // The server stays selected with what was held before.
      console.info('[app] server snapshot load failed', error);
      return;
    }
    // Another server may have been selected while this one loaded.
    if (serverStore.getState().activeServerId !== serverId) return;
    applyChannelSelection(channels);
  };

  const selectChannel = (channel: Channel): void => {
    const { api, voice } = services();
    voice.clearViewedScreenShare();
    const store = serverStore.getState();
    if (channel.type === 'voice') {
      store.setActiveChannel(channel.id);
      startVoice('joining the voice channel', () => voice.joinVoiceChannel(channel.id));
      return;
    }
    if (channel.type !== 'text') return;
    readStateStore.getState().clearCount(channel.id);
    notificationStore.getState().markChannelNotificationsAsRead(channel.id);
    api.notifications.markChannelAsRead(channel.id).catch(() => undefined);
    store.setActiveTextChannel(channel.id);
    serverStore.getState().setActiveChannel(channel.id);
  };

  const leaveVoiceChannel = async (): Promise<void> => {
    const store = serverStore.getState();
    const channels =
      store.activeServerId === null ? [] : (store.channels[store.activeServerId] ?? []);
    const textId = store.activeTextChannelId;
    const keep =
      textId !== null && channels.some((channel) => channel.id === textId)
        ? textId
        : (firstTextChannel(channels)?.id ?? null);
    store.setActiveChannel(keep);
    await services().voice.leaveVoiceChannel();
  };

  const selectHome = (): void => {
    services().voice.clearViewedScreenShare();
    const workspace = workspaceStore.getState();
    workspace.setActiveWorkspace('friends');
    if (workspace.selectedConversationId !== null || workspace.selectedDirectContact !== null) {
      return;
    }
    const newest = sortConversations(conversationStore.getState().summaries)[0];
    if (newest) selectConversation(newest.id);
  };

  const openDirectMessage = (person: Person): void => {
    services().voice.clearViewedScreenShare();
    const workspace = workspaceStore.getState();
    workspace.setActiveWorkspace('friends');
    const friend = friendsStore.getState().friends.find((entry) => entry.userId === person.userId);
    const conversationId = friend?.directConversationId || person.directConversationId;
    if (conversationId) {
      selectConversation(conversationId);
      return;
    }
    const { servers, members } = serverStore.getState();
    workspace.setSelectedDirectContact(contactFor(person, friend, servers, members));
  };

  /** Reloads the friends overview; a failure leaves an empty one. */
  const refreshFriendsOverview = async (): Promise<FriendsOverview> => {
    const friends = friendsStore.getState();
    friends.setOverviewLoading(true);
    let overview: FriendsOverview;
    try {
      overview = await services().api.friends.getOverview();
    } catch (error) {
      console.info('[app] friends overview load failed', error);
      overview = emptyOverview();
    }
    friendsStore.getState().applyOverview(overview);
    return overview;
  };

  /** Fetches the voice participants of each conversation; a failed one gets an empty list. */
  const loadConversationVoiceSnapshot = async (conversationIds: string[]): Promise<void> => {
    const { api, voice } = services();
    const participants: Record<string, VoiceParticipant[]> = {};
    await Promise.all(
      conversationIds.map(async (id) => {
        try {
          const entries = await api.conversations.getVoiceParticipants(id);
          participants[id] = (entries ?? []).map(toVoiceParticipant);
        } catch {
          participants[id] = [];
        }
      }),
    );
    voice.setConversationParticipantsSnapshot(conversationIds, participants);
  };

  const fetchAndUpsertSummary = async (conversationId: string): Promise<ConversationSummary> => {
    const summary = await services().api.conversations.getConversation(conversationId);
    conversationStore.getState().upsertConversationSummary(summary);
    return summary;
  };

  /** The server's full member list: held, or fetched and stored. */
  const fullMemberList = async (serverId: string): Promise<Member[]> => {
    const held = serverStore.getState().members[serverId];
    if (held) return held;
    const members = await services().api.servers.getMembers(serverId);
    serverStore.getState().setMembers(serverId, members);
    return members;
  };

  const invitePersonToServer = async (person: Person, server: Server): Promise<void> => {
    const member = personName(person);
    try {
      const members = await fullMemberList(server.id);
      if (members.some((entry) => entry.userId === person.userId)) {
        toast.info(t('app.page.inviteMemberAlreadyThere', { member, server: server.name }));
        return;
      }
      const result = await services().api.servers.sendDirectInvite(server.id, person.userId);
      const overview = await refreshFriendsOverview();
      const friend = overview.friends.find((entry) => entry.userId === person.userId);
      const conversationId = friend?.directConversationId || result.conversationId || null;
      if (conversationId) {
        await fetchAndUpsertSummary(conversationId).catch(() => undefined);
      }
      services().voice.clearViewedScreenShare();
      const workspace = workspaceStore.getState();
      workspace.setActiveWorkspace('friends');
      if (conversationId) {
        selectConversation(conversationId);
      } else {
        const { servers, members: lists } = serverStore.getState();
        workspace.setSelectedDirectContact({
          ...contactFor(person, friend, servers, lists),
          directConversationId: result.conversationId ?? null,
        });
      }
      toast.success(t('app.page.serverInviteSent', { server: server.name, member }));
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.serverInviteSendFailed'));
      throw error;
    }
  };

  const setBlocked = async (person: Person, block: boolean): Promise<void> => {
    const { friends } = services().api;
    try {
      if (block) await friends.blockUser(person.userId);
      else await friends.unblockUser(person.userId);
    } catch (error) {
      toast.error(
        getApiErrorText(error, block ? 'social.userBlockFailed' : 'social.userUnblockFailed'),
      );
      throw error;
    }
    await refreshFriendsOverview();
    const key = block ? 'app.page.blocked' : 'app.page.unblocked';
    toast.success(t(key, { name: personName(person) }));
  };

  /** Opens a server that an invite led to, on its first channel. */
  const openServerForInvite = async (serverId: string, record?: Server): Promise<void> => {
    if (record) {
      storeServer(record);
    } else if (!heldServer(serverId)) {
      serverStore.getState().addServer(await services().api.servers.getServer(serverId));
    }
    workspaceStore.getState().setActiveWorkspace('server');
    serverStore.getState().setActiveServer(serverId);
    joinServerGroup(serverId);
    try {
      await loadSnapshot(serverId);
    } catch (error) {
      console.info('[app] server snapshot load failed', error);
    }
    const channels = serverStore.getState().channels[serverId] ?? [];
    const text = firstTextChannel(channels) ?? null;
    const channel = text ?? channels[0] ?? null;
    serverStore.getState().setActiveTextChannel(text?.id ?? null);
    serverStore.getState().setActiveChannel(channel?.id ?? null);
  };

  /** Accepts an invite that arrived from outside (start address, deep link, handoff). */
  const acceptInvite = async (code: string): Promise<void> => {
    if (takenUpInvites.has(code)) return;
    takenUpInvites.add(code);
    const { invites } = services().api;
    try {
      const server = await invites.join(code);
      await openServerForInvite(server.id, server);
      toast.success(t('app.invite.accepted'));
      return;
    } catch (error) {
      if (errorCode(error) === ALREADY_MEMBER) {
        try {
          const preview = await invites.get(code);
          await openServerForInvite(preview.serverId);
          toast.info(t('app.invite.alreadyOpened'));
          return;
        } catch (lookupError) {
          console.warn('[app] invite lookup after join conflict failed', lookupError);
        }
      }
      // A later delivery of the same code may try again.
      takenUpInvites.delete(code);
      toast.error(getApiErrorText(error, 'app.invite.openFailed'));
    }
  };

  /** Joins by a code typed in the social workspace; failures reach the caller. */
  const joinByInviteCode = async (code: string): Promise<void> => {
    const { invites, servers } = services().api;
    let server: Server;
    try {
      server = await invites.join(code);
    } catch (error) {
      if (errorCode(error) !== ALREADY_MEMBER) {
        toast.error(getApiErrorText(error, 'app.invite.openFailed'));
        throw error;
      }
      try {
        const preview = await invites.get(code);
        const known = heldServer(preview.serverId) ?? (await servers.getServer(preview.serverId));
        storeServer(known);
        await selectServer(known.id);
      } catch (openError) {
        toast.error(t('app.invite.openFailed'));
        throw openError;
      }
      toast.info(t('app.invite.alreadyOpened'));
      return;
    }
    storeServer(server);
    await selectServer(server.id);
    toast.success(t('app.invite.accepted'));
  };

  /** Opens the target of an item of the notification centre. */
  const openNotification = async (item: NotificationItem): Promise<void> => {
    if (item.conversationId) {
      workspaceStore.getState().setActiveWorkspace('friends');
      selectConversation(item.conversationId);
      await fetchAndUpsertSummary(item.conversationId).catch(() => undefined);
      return;
    }
    const serverId = item.serverId;
    if (!serverId || !heldServer(serverId)) return;
    if (
      serverStore.getState().activeServerId !== serverId ||
      workspaceStore.getState().activeWorkspace !== 'server'
    ) {
      await selectServer(serverId);
    }
    const channels = serverStore.getState().channels[serverId] ?? [];
    const own = channels.find((channel) => channel.id === item.channelId);
    const channel = own ?? firstTextChannel(channels);
    if (!channel) return;
    // A message is only looked for in the channel it was posted in.
    if (own && item.messageId) {
      channelMessageStore.getState().queueJumpTarget({
        serverId,
        channelId: own.id,
        messageId: item.messageId,
        source: 'notification',
      });
    }
    selectChannel(channel);
  };

  /** Opens the target of a clicked desktop notification. */
  const openDesktopNotification = async (target: NotificationTarget): Promise<void> => {
    const { api } = services();
    if (target.conversationId) {
      workspaceStore.getState().setActiveWorkspace('friends');
      try {
        await fetchAndUpsertSummary(target.conversationId);
      } catch {
        return;
      }
      selectConversation(target.conversationId);
      return;
    }
    const serverId = target.serverId;
    if (!serverId) return;
    workspaceStore.getState().setActiveWorkspace('server');
    const messages = channelMessageStore.getState();
    if (target.channelId && target.messageId) {
      messages.queueJumpTarget({
        serverId,
        channelId: target.channelId,
        messageId: target.messageId,
        source: 'notification',
      });
    }
    const dropJump = () => {
      channelMessageStore.getState().clearPendingJumpTarget();
      channelMessageStore.getState().setJumpLoading(false);
    };
    try {
      if (!heldServer(serverId)) serverStore.getState().setServers(await api.servers.getAll());
      serverStore.getState().setActiveServer(serverId);
      joinServerGroup(serverId);
      const channels = await loadSnapshot(serverId);
      const channel =
        channels.find((entry) => entry.id === target.channelId) ?? firstTextChannel(channels);
      if (!channel) {
        dropJump();
        return;
      }
      if (channel.type === 'text') serverStore.getState().setActiveTextChannel(channel.id);
      serverStore.getState().setActiveChannel(channel.id);
    } catch (error) {
      console.warn('[app] opening the desktop notification failed', error);
      dropJump();
    }
  };

  const createGroup = async (memberIds: string[], name: string): Promise<void> => {
    const page = shellPageStore.getState();
    page.setGroupSubmitting(true);
    try {
      const trimmed = name.trim();
      const summary = await services().api.conversations.createGroupConversation(
        memberIds,
        trimmed === '' ? null : trimmed,
      );
      conversationStore.getState().upsertConversationSummary(summary);
      void loadConversationVoiceSnapshot([summary.id]);
      workspaceStore.getState().setActiveWorkspace('friends');
      selectConversation(summary.id);
      shellPageStore.getState().setGroupDialogOpen(false);
      toast.success(t('app.page.groupCreated'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.groupCreateFailed'));
    } finally {
      shellPageStore.getState().setGroupSubmitting(false);
    }
  };

  const loadMoreMembers = async (): Promise<void> => {
    const serverId = serverStore.getState().activeServerId;
    if (!serverId) return;
    const state = serverStore.getState().memberDirectoryState[serverId];
    if (!state?.nextCursor || state.loading) return;
    serverStore.getState().setMemberDirectoryLoading(serverId, true);
    try {
      const page = await services().api.servers.getMemberDirectoryPage(serverId, {
        cursor: state.nextCursor,
      });
      serverStore.getState().appendMemberDirectoryPage(serverId, page);
    } catch (error) {
      serverStore.getState().setMemberDirectoryLoading(serverId, false);
      toast.error(getApiErrorText(error, 'social.memberDirectoryLoadFailed'));
    }
  };

  /**
   * Opens a quick switcher entry. Servers and channels go through the full
   * server selection when their server is not the one on screen, so their
   * structure loads and their hub group is joined.
   */
  const openSwitcherEntry = (entry: QuickSwitcherEntry): void => {
    const workspace = workspaceStore.getState();
    if (entry.kind === 'conversation') {
      workspace.setActiveWorkspace('friends');
      selectConversation(entry.id);
      return;
    }
    const serverId = entry.kind === 'server' ? entry.id : entry.serverId;
    if (serverStore.getState().activeServerId !== serverId) void selectServer(serverId);
    else workspace.setActiveWorkspace('server');
    if (entry.kind === 'channel') {
      const store = serverStore.getState();
      if (entry.channelType === 'text') store.setActiveTextChannel(entry.id);
      serverStore.getState().setActiveChannel(entry.id);
    }
  };

  return {
    openSwitcherEntry,
    selectServer,
    selectChannel,
    leaveVoiceChannel,
    selectHome,
    selectConversation,
    openDirectMessage,
    invitePersonToServer,
    blockPerson: (person: Person) => setBlocked(person, true),
    unblockPerson: (person: Person) => setBlocked(person, false),
    setBlocked,
    joinByInviteCode,
    acceptInvite,
    openServerForInvite,
    openNotification,
    openDesktopNotification,
    createGroup,
    loadMoreMembers,
    refreshServerStructure,
    refreshFriendsOverview,
    loadConversationVoiceSnapshot,
    fullMemberList,
  };
}

/** The operations as the running application uses them, on the configured services. */
export const shellNavigation = createShellNavigation(shellServices);
