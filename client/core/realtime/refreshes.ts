// Work shared by several event handlers: re-reading records from the REST
// API, the typing indicators and leaving a server the user has lost. The
// refreshes never throw and never sign the user out: a failure changes nothing.
import { conversationStore } from '../stores/conversationStore';
import { friendsStore } from '../stores/friendsStore';
import { realtimeStatusStore } from '../stores/realtimeStatusStore';
import { serverStore } from '../stores/serverStore';
import type { ConversationSummary, FriendsOverview, TypingEntry } from '../types';
import { asRecord, idField } from './payloads';
import { realtimeServices, type RealtimeFetchSettings } from './services';
import { realtimeState } from './state';

/** A received typing indicator disappears this long after the last one. */
export const TYPING_INDICATOR_TTL_MS = 3000;

/** The JSON body of a successful authorised GET, or null. */
export async function fetchJson(path: string, settings?: RealtimeFetchSettings): Promise<unknown> {
  const services = realtimeServices();
  try {
    const response = await services.authorizedFetch(
      `${services.restBase}${path}`,
      { method: 'GET' },
      settings,
    );
    if (!response || !response.ok) return null;
    return (await response.json()) as unknown;
  } catch (error) {
    console.warn(`[signalr] refreshing ${path} failed`, error);
    return null;
  }
}

export async function refreshFriends(): Promise<void> {
  const body = asRecord(await fetchJson('/friends'));
  if (body) friendsStore.getState().applyOverview(body as unknown as FriendsOverview);
}

export async function refreshConversation(conversationId: string): Promise<void> {
  const body = asRecord(await fetchJson(`/conversations/${encodeURIComponent(conversationId)}`));
  if (body && idField(body, 'id') !== undefined) {
    conversationStore.getState().upsertConversationSummary(body as unknown as ConversationSummary);
  }
}

/** Marks one notification read on the service; failures are ignored. */
export async function postNotificationRead(notificationId: string): Promise<void> {
  const services = realtimeServices();
  try {
    await services.authorizedFetch(
      `${services.restBase}/notifications/read`,
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ notificationIds: [notificationId] }),
      },
      { minValiditySeconds: 30 },
    );
  } catch (error) {
    console.warn('[signalr] marking a notification read failed', error);
  }
}

/**
 * Reloads a server's structure. When it is the server on screen, a selected
 * channel that no longer exists is replaced by the first text channel.
 */
export async function refreshServerStructure(serverId: string): Promise<void> {
  let channels;
  try {
    channels = await realtimeServices().loadServerSnapshot(serverId);
  } catch (error) {
    console.warn('[signalr] reloading the server structure failed', error);
    return;
  }
  const store = serverStore.getState();
  if (store.activeServerId !== serverId) return;
  const textIds = channels
    .filter((channel) => channel.type === 'text')
    .map((channel) => channel.id);
  const firstText = textIds[0] ?? null;
  const { activeTextChannelId, activeChannelId } = serverStore.getState();
  if (activeTextChannelId === null || !textIds.includes(activeTextChannelId)) {
    store.setActiveTextChannel(firstText);
  }
  if (activeChannelId !== null && !channels.some((channel) => channel.id === activeChannelId)) {
    store.setActiveChannel(firstText);
  }
}

/** Shows `entry` as typing in `scopeId` until no new indicator came for 3 s. */
export function showTyping(scopeId: string, entry: TypingEntry): void {
  realtimeStatusStore.getState().setTyping(scopeId, entry);
  const key = `${scopeId}:${entry.userId}`;
  const timers = realtimeState.typingTimers;
  const held = timers.get(key);
  if (held !== undefined) clearTimeout(held);
  timers.set(
    key,
    setTimeout(() => {
      timers.delete(key);
      realtimeStatusStore.getState().clearTyping(scopeId, entry.userId);
    }, TYPING_INDICATOR_TTL_MS),
  );
}

export interface GroupLeaving {
  leaveChannel: (channelId: string) => Promise<void>;
  leaveServer: (serverId: string) => Promise<void>;
}

function startDetached(what: string, step: () => Promise<void> | void): void {
  try {
    void Promise.resolve(step()).catch((error: unknown) =>
      console.warn(`[signalr] ${what} failed`, error),
    );
  } catch (error) {
    console.warn(`[signalr] ${what} failed`, error);
  }
}

/**
 * The user lost a server (removed, or banned from it): leave its voice
 * channel and its hub groups and drop it from the store. Each step starts
 * without waiting for the previous one.
 */
export function leaveLostServer(serverId: string, groups: GroupLeaving): void {
  const servers = serverStore.getState();
  const channelIds = new Set((servers.channels[serverId] ?? []).map((channel) => channel.id));
  const { voice } = realtimeServices();
  const voiceChannelId = voice.session().activeChannelId;
  if (voiceChannelId !== null && channelIds.has(voiceChannelId)) {
    startDetached('leaving the voice channel', () => voice.leaveVoiceChannel());
  }
  const activeChannelId = servers.activeChannelId;
  if (activeChannelId !== null && channelIds.has(activeChannelId)) {
    startDetached('leaving the channel group', () => groups.leaveChannel(activeChannelId));
  }
  startDetached('leaving the server group', () => groups.leaveServer(serverId));
  servers.removeServer(serverId);
}
