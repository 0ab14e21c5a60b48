// What the client does with each event the hub pushes. The handlers are
// registered on every new connection before it opens, so a restarted
// connection handles the same events. A payload that cannot be used is
// logged and ignored; no handler ever throws into the hub client.
import { authStore } from '../session/authStore';
import { channelMessageStore } from '../stores/channelMessageStore';
import { conversationStore } from '../stores/conversationStore';
import { friendsStore } from '../stores/friendsStore';
import { notificationStore } from '../stores/notificationStore';
import { readStateStore } from '../stores/readStateStore';
import { serverStore } from '../stores/serverStore';
import { toast } from '../stores/toastStore';
import {
  parseChannelTagCounts,
  toNotificationItem,
  type CurrentUser,
  type VoiceParticipant,
} from '../types';
import type { RealtimeHub } from './hub';
import {
  asRecord,
  booleanField,
  idField,
  nullableTextField,
  readChannelMessage,
  readConversationMessage,
  readReactions,
  readServiceNotification,
  readTypingEntry,
  textField,
  type PayloadRecord,
} from './payloads';
import {
  leaveLostServer,
  postNotificationRead,
  refreshConversation,
  refreshFriends,
  refreshServerStructure,
  showTyping,
  type GroupLeaving,
} from './refreshes';
import { realtimeServices } from './services';

type Handler = (payload: unknown, groups: GroupLeaving) => void;

class MalformedPayload extends Error {}

function record(payload: unknown): PayloadRecord {
  const value = asRecord(payload);
  if (!value) throw new MalformedPayload('the payload is not an object');
  return value;
}

function requiredId(payload: PayloadRecord, name: string): string {
  const value = idField(payload, name);
  if (value === undefined) throw new MalformedPayload(`"${name}" is missing`);
  return value;
}

function requiredBoolean(payload: PayloadRecord, name: string): boolean {
  const value = booleanField(payload, name);
  if (value === undefined) throw new MalformedPayload(`"${name}" is not a boolean`);
  return value;
}

function storedOwnId(): string | null {
  return realtimeServices().storedUserId();
}

/** Starts async work from a handler; its failure is logged, never thrown. */
function detach(what: string, work: () => Promise<void> | void): void {
  try {
    void Promise.resolve(work()).catch((error: unknown) =>
      console.warn(`[signalr] ${what} failed`, error),
    );
  } catch (error) {
    console.warn(`[signalr] ${what} failed`, error);
  }
}

function presenceStatus(payload: PayloadRecord): string {
  // Unknown presences are kept as sent; every view reads them as offline.
  return textField(payload, 'status') ?? 'offline';
}

function voiceParticipant(payload: PayloadRecord, userId: string): VoiceParticipant {
  return {
    userId,
    displayName: textField(payload, 'displayName') || userId,
    avatarUrl: textField(payload, 'avatarUrl') ?? null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
  };
}

function onProfileUpdated(payload: unknown): void {
  const data = record(payload);
  const userId = requiredId(data, 'userId');
  const displayName = textField(data, 'displayName');
  const avatarUrl = nullableTextField(data, 'avatarUrl');
  const username = textField(data, 'username');

  const auth = authStore.getState();
  if (auth.user && auth.user.id === userId) {
    const partial: Partial<CurrentUser> = {};
    if (displayName !== undefined) partial.displayName = displayName;
    if (avatarUrl !== undefined) partial.avatarUrl = avatarUrl;
    if (username !== undefined) partial.username = username;
    auth.updateUser(partial);
  }
  serverStore.getState().updateMemberProfile(userId, { displayName, avatarUrl, username });
  channelMessageStore.getState().updateAuthorProfile(userId, {
    authorDisplayName: displayName,
    authorAvatarUrl: avatarUrl,
    authorUsername: username,
  });
  friendsStore.getState().updateUserProfile(userId, { displayName, avatarUrl, username });
  conversationStore.getState().updateUserProfile(userId, {
    authorDisplayName: displayName,
    authorAvatarUrl: avatarUrl,
    authorUsername: username,
  });
  const voicePatch: { displayName?: string; avatarUrl?: string | null } = {};
  if (displayName !== undefined) voicePatch.displayName = displayName;
  if (avatarUrl !== undefined) voicePatch.avatarUrl = avatarUrl;
  realtimeServices().voice.updateUserProfile(userId, voicePatch);
}

function onNotificationCreated(payload: unknown): void {
  const notification = readServiceNotification(payload);
  if (!notification) throw new MalformedPayload('not a notification record');
  const item = toNotificationItem(notification);
  const ownId = storedOwnId();
  // The user's own actions notify nobody but others.
  if (item.actorId !== null && ownId !== null && item.actorId === ownId) return;

  const notifications = notificationStore.getState();
  const activeChannelId = serverStore.getState().activeChannelId;
  if (!item.isRead && item.channelId !== null && item.channelId === activeChannelId) {
    // The user is looking at it already.
    notifications.markNotificationAsRead(item.id);
    detach('marking the notification read', () => postNotificationRead(item.id));
    return;
  }
  const activeConversationId = conversationStore.getState().activeConversationId;
  if (
    !item.isRead &&
    item.conversationId !== null &&
    item.conversationId === activeConversationId
  ) {
    notifications.markConversationNotificationsAsRead(item.conversationId);
    detach('marking the notification read', () => postNotificationRead(item.id));
    return;
  }
  notifications.upsertNotification(item);
  if (
    item.type === 'friendRequest' ||
    item.type === 'friendAccepted' ||
    item.friendshipId !== null
  ) {
    detach('refreshing friends', refreshFriends);
  }
  detach('offering the desktop notification', () =>
    realtimeServices().offerDesktopNotification(item),
  );
}

function onVoiceStateChanged(payload: unknown): void {
  const data = record(payload);
  const channelId = requiredId(data, 'channelId');
  const userId = requiredId(data, 'userId');
  const { voice } = realtimeServices();
  const inThisRoom = voice.session().activeChannelId === channelId;
  if (textField(data, 'action') === 'joined') {
    const participant = voiceParticipant(data, userId);
    voice.upsertChannelParticipant(channelId, participant);
    if (inThisRoom) voice.addParticipant(participant);
  } else {
    voice.removeChannelParticipant(channelId, userId);
    if (inThisRoom) voice.removeParticipant(userId);
  }
}

function onConversationVoiceStateChanged(payload: unknown): void {
  const data = record(payload);
  const conversationId = requiredId(data, 'conversationId');
  const userId = requiredId(data, 'userId');
  const { voice } = realtimeServices();
  const session = voice.session();
  const inThisRoom =
    session.activeScope === 'conversation' && session.activeConversationId === conversationId;
  if (textField(data, 'action') === 'joined') {
    const participant = voiceParticipant(data, userId);
    voice.upsertConversationParticipant(conversationId, participant);
    if (inThisRoom) voice.addParticipant(participant);
  } else {
    voice.removeConversationParticipant(conversationId, userId);
    if (inThisRoom) voice.removeParticipant(userId);
  }
}

function onVoicePing(payload: unknown): void {
  const data = record(payload);
  const conversationId = requiredId(data, 'conversationId');
  const actorUserId = idField(data, 'actorUserId');
  const ownId = storedOwnId();
  if (actorUserId !== undefined && ownId !== null && actorUserId === ownId) return;
  const services = realtimeServices();
  detach('refreshing the conversation', () => refreshConversation(conversationId));
  detach('refreshing the call participants', () =>
    services.voice.refreshConversationVoiceParticipants(conversationId),
  );
  const actor = (textField(data, 'actorDisplayName') ?? '').trim();
  const label = (textField(data, 'conversationName') ?? '').trim();
  toast.info(
    services.translate('signalr.voicePingInvite', {
      actor: actor || services.translate('common.unknown'),
      label: label || services.translate('signalr.voicePingDefaultLabel'),
    }),
  );
}

function structureRefresh(payload: unknown): void {
  const serverId = requiredId(record(payload), 'serverId');
  detach('reloading the server structure', () => refreshServerStructure(serverId));
}

/** Every event of the hub, in the order of registration. */
export const EVENT_HANDLERS: ReadonlyArray<readonly [string, Handler]> = [
  [
    'NewMessage',
    (payload) => {
      const message = readChannelMessage(payload);
      if (!message) throw new MalformedPayload('not a channel message');
      channelMessageStore.getState().appendMessage(message);
      const ownId = authStore.getState().user?.id;
      if (message.authorId === ownId) return;
      const { viewportChannelId, viewportAtBottom, incrementFromMessage } =
        readStateStore.getState();
      if (message.channelId !== viewportChannelId || !viewportAtBottom) {
        incrementFromMessage(message.channelId, message.id, message.createdAt);
      }
    },
  ],
  [
    'MessageUpdated',
    (payload) => {
      const message = readChannelMessage(payload);
      if (!message) throw new MalformedPayload('not a channel message');
      channelMessageStore.getState().updateMessage(message);
    },
  ],
  [
    'MessageReactionUpdated',
    (payload) => {
      const data = record(payload);
      const reactions = readReactions(data.reactions);
      if (!reactions) throw new MalformedPayload('"reactions" is not a list');
      channelMessageStore
        .getState()
        .setMessageReactions(
          requiredId(data, 'channelId'),
          requiredId(data, 'messageId'),
          reactions,
        );
    },
  ],
  [
    'MessageDeleted',
    (payload) => {
      const data = record(payload);
      channelMessageStore
        .getState()
        .deleteMessage(requiredId(data, 'channelId'), requiredId(data, 'messageId'));
    },
  ],
  [
    'TypingStarted',
    (payload) => {
      const data = record(payload);
      const channelId = requiredId(data, 'channelId');
      const entry = readTypingEntry(data, channelId);
      if (!entry) throw new MalformedPayload('"userId" is missing');
      showTyping(channelId, entry);
    },
  ],
  [
    'PresenceChanged',
    (payload) => {
      const data = record(payload);
      serverStore.getState().updateMemberStatus(requiredId(data, 'userId'), presenceStatus(data));
    },
  ],
  [
    'FriendPresenceChanged',
    (payload) => {
      const data = record(payload);
      const userId = requiredId(data, 'userId');
      const status = presenceStatus(data);
      friendsStore.getState().updateFriendStatus(userId, status);
      serverStore.getState().updateMemberStatus(userId, status);
    },
  ],
  ['UserProfileUpdated', onProfileUpdated],
  [
    'FriendshipUpdated',
    (payload) => {
      detach('refreshing friends', refreshFriends);
      const data = asRecord(payload);
      const conversationId = data ? idField(data, 'directConversationId') : undefined;
      if (conversationId !== undefined) {
        detach('refreshing the conversation', () => refreshConversation(conversationId));
      }
    },
  ],
  [
    'FriendshipRemoved',
    (payload) => {
      const data = asRecord(payload);
      const userId = data ? idField(data, 'userId') : undefined;
      if (userId !== undefined) friendsStore.getState().removeFriend(userId);
      detach('refreshing friends', refreshFriends);
    },
  ],
  ['UserBlockUpdated', () => detach('refreshing friends', refreshFriends)],
  ['ChannelLayoutChanged', structureRefresh],
  ['ServerRolesChanged', structureRefresh],
  ['ServerMembersChanged', structureRefresh],
  ['ServerUpdated', structureRefresh],
  [
    'ServerRemoved',
    (payload, groups) => leaveLostServer(requiredId(record(payload), 'serverId'), groups),
  ],
  ['PlatformAccessRevoked', () => detach('signing out', () => authStore.getState().logout())],
  [
    'ServerMuteStateChanged',
    (payload) => {
      const data = record(payload);
      const serverId = requiredId(data, 'serverId');
      const isMuted = requiredBoolean(data, 'isMuted');
      const ownId = storedOwnId();
      if (ownId !== null) serverStore.getState().updateMemberMute(serverId, ownId, isMuted);
      const { voice } = realtimeServices();
      detach('applying the server mute to voice', () =>
        voice.syncServerVoiceMuteState(serverId, isMuted),
      );
    },
  ],
  [
    'VoiceChannelMoveRequested',
    (payload) => {
      const data = record(payload);
      const fromChannelId = requiredId(data, 'fromChannelId');
      const toChannelId = requiredId(data, 'toChannelId');
      const services = realtimeServices();
      if (services.voice.session().activeChannelId !== fromChannelId) return;
      void (async () => {
        try {
          await services.voice.joinVoiceChannel(toChannelId);
        } catch (error) {
          console.warn('[signalr] moving to another voice channel failed', error);
          toast.error(services.translate('signalr.voiceMoveFailed'));
        }
      })();
    },
  ],
  [
    'ServerTextMuteStateChanged',
    (payload) => {
      const data = record(payload);
      const serverId = requiredId(data, 'serverId');
      const isTextMuted = requiredBoolean(data, 'isTextMuted');
      const ownId = storedOwnId();
      if (ownId !== null) serverStore.getState().updateMemberTextMute(serverId, ownId, isTextMuted);
    },
  ],
  [
    'ServerTimeoutStateChanged',
    (payload) => {
      const data = record(payload);
      serverStore
        .getState()
        .updateMemberTimeout(
          requiredId(data, 'serverId'),
          requiredId(data, 'userId'),
          textField(data, 'timedOutUntil') ?? null,
        );
    },
  ],
  [
    'ServerBanStateChanged',
    (payload, groups) => {
      const data = record(payload);
      const ownId = storedOwnId();
      if (ownId === null || idField(data, 'userId') !== ownId) return;
      if (data.isActive !== true) return;
      leaveLostServer(requiredId(data, 'serverId'), groups);
    },
  ],
  ['NotificationCreated', onNotificationCreated],
  [
    'NotificationCountsUpdated',
    (payload) => {
      const data = record(payload);
      const unreadCount = typeof data.unreadCount === 'number' ? data.unreadCount : 0;
      notificationStore.getState().applyCountsSnapshot({
        unreadCount,
        channelTagCounts: parseChannelTagCounts(data.channelTagCounts),
      });
    },
  ],
  [
    'ConversationUpdated',
    (payload) => {
      const conversationId = requiredId(record(payload), 'conversationId');
      detach('refreshing the conversation', () => refreshConversation(conversationId));
    },
  ],
  [
    'ConversationMessageCreated',
    (payload) => {
      const message = readConversationMessage(payload);
      if (!message) throw new MalformedPayload('not a conversation message');
      conversationStore.getState().appendMessage(message);
    },
  ],
  [
    'ConversationMessageUpdated',
    (payload) => {
      const message = readConversationMessage(payload);
      if (!message) throw new MalformedPayload('not a conversation message');
      conversationStore.getState().updateMessage(message);
    },
  ],
  [
    'ConversationMessageReactionUpdated',
    (payload) => {
      const data = record(payload);
      const reactions = readReactions(data.reactions);
      if (!reactions) throw new MalformedPayload('"reactions" is not a list');
      conversationStore
        .getState()
        .setConversationMessageReactions(
          requiredId(data, 'conversationId'),
          requiredId(data, 'messageId'),
          reactions,
        );
    },
  ],
  [
    'ConversationMessageDeleted',
    (payload) => {
      const data = record(payload);
      conversationStore
        .getState()
        .deleteMessage(requiredId(data, 'conversationId'), requiredId(data, 'messageId'));
    },
  ],
  [
    'ConversationTypingStarted',
    (payload) => {
      const data = record(payload);
      const conversationId = requiredId(data, 'conversationId');
      const entry = readTypingEntry(data, conversationId);
      if (!entry) throw new MalformedPayload('"userId" is missing');
      showTyping(conversationId, entry);
    },
  ],
  ['VoiceStateChanged', onVoiceStateChanged],
  ['ConversationVoiceStateChanged', onConversationVoiceStateChanged],
  ['ConversationVoicePingReceived', onVoicePing],
];

/** Runs one handler; a failure is logged and never reaches the hub client. */
export function handleEvent(
  name: string,
  handler: Handler,
  payload: unknown,
  groups: GroupLeaving,
): void {
  try {
    handler(payload, groups);
  } catch (error) {
    if (error instanceof MalformedPayload) {
      console.warn(`[signalr] ignored a malformed ${name} event: ${error.message}`);
    } else {
      console.warn(`[signalr] handling ${name} failed`, error);
    }
  }
}

export function registerEventHandlers(hub: RealtimeHub, groups: GroupLeaving): void {
  for (const [name, handler] of EVENT_HANDLERS) {
    hub.on(name, (payload: unknown) => handleEvent(name, handler, payload, groups));
  }
}
