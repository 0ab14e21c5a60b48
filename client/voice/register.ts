// Plugs voice into the rest of the client: the shell (joins, leaves, resume,
// the centre views, the share dialog and the voice part of the user panel),
// the realtime events, the sidebar's voice members, sign-out and the
// push-to-talk shortcut. Imported once at start. The voice service and its
// views load on first use: the first screen carries only the voice store,
// the user panel's status and these hooks.
import { createElement, type ComponentType } from 'react';
import { configureRealtime } from '../core/realtime';
import { authStore, configureSignOut } from '../core/session';
import { configureShellRegions, shellRegions } from '../core/shell/regions';
import { configureShell } from '../core/shell/services';
import { configureServerViews, type ServerVoiceView } from '../servers/serverList/services';
import {
  configureConversationVoice,
  conversationVoiceOver,
} from '../social/conversations/conversationVoice';
import { lazyView } from '../core/shell/lazyView';
import { serverStore } from '../core/stores/serverStore';
import { loadVoiceService, withVoiceService } from './lazyService';
import { connectPushToTalk } from './pushToTalk';
import { preloadRoomSounds } from './roomSounds';
import { readPendingLeaves, readResumeRecord } from './voiceStorage';
import { VoiceStatusPanel } from './views/VoiceStatusPanel';
import { useVoiceStore, voiceStore, type VoiceStoreState } from './voiceStore';

const VoiceChannelView = lazyView(() =>
  import('./views/VoiceChannelView').then((module) => module.VoiceChannelView),
);
const ScreenShareView = lazyView(() =>
  import('./views/ScreenShareView').then((module) => module.ScreenShareView),
);
const ScreenShareDialog = lazyView(() =>
  import('./views/ScreenShareDialog').then((module) => module.ScreenShareDialog),
);

/** The server holding `channelId`, from the channels loaded so far. */
function serverOfChannel(channelId: string): string | null {
  for (const [serverId, list] of Object.entries(serverStore.getState().channels)) {
    if (list?.some((channel) => channel.id === channelId)) return serverId;
  }
  return null;
}

/** Whether a voice session is under way (or starting), so the service is loaded. */
function inVoiceSession(): boolean {
  const { activeChannelId, activeConversationId, connecting } = voiceStore.getState();
  return activeChannelId !== null || activeConversationId !== null || connecting;
}

function logFailure(what: string) {
  return (error: unknown) => console.info(`[voice] ${what} failed`, error);
}

let lastState: VoiceStoreState | null = null;
let lastView: ServerVoiceView | null = null;

/** The sidebar's view of the voice state; the same object until a field it reads changes. */
function sidebarView(): ServerVoiceView {
  const state = voiceStore.getState();
  if (
    lastView &&
    lastState &&
    lastState.activeChannelId === state.activeChannelId &&
    lastState.participants === state.participants &&
    lastState.channelParticipants === state.channelParticipants &&
    lastState.isDeafened === state.isDeafened &&
    lastState.activeScreenShareUserId === state.activeScreenShareUserId
  ) {
    return lastView;
  }
  lastState = state;
  lastView = {
    sessionChannelId: state.activeChannelId,
    participants: state.participants,
    channelParticipants: state.channelParticipants,
    isDeafened: state.isDeafened,
    viewedScreenShareUserId: state.activeScreenShareUserId,
  };
  return lastView;
}

function useScreenShareInServer(serverId: string | null): boolean {
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const shown = useVoiceStore(
    (state) =>
      state.activeScreenShareUserId !== null &&
      state.screenShares.some((entry) => entry.userId === state.activeScreenShareUserId),
  );
  if (!serverId || !shown || !activeChannelId) return false;
  return serverOfChannel(activeChannelId) === serverId;
}

/** The user panel: the voice status above whatever dock was placed before. */
function withVoiceStatus(Dock: ComponentType): ComponentType {
  function UserPanel() {
    return createElement(
      'div',
      { className: 'user-panel' },
      createElement(VoiceStatusPanel),
      createElement(Dock),
    );
  }
  UserPanel.displayName = 'UserPanel';
  return UserPanel;
}

export function registerVoice(): void {
  const store = () => voiceStore.getState();

  configureShell({
    voice: {
      clearViewedScreenShare: () => store().setActiveScreenShare(null),
      joinVoiceChannel: (id) => withVoiceService((service) => service.joinVoiceChannel(id)),
      leaveVoiceChannel: () => withVoiceService((service) => service.leaveVoiceChannel()),
      joinConversationVoice: (id) =>
        withVoiceService((service) => service.joinConversationVoice(id)),
      peekVoiceResume: readResumeRecord,
      setChannelParticipantsSnapshot: (ids, map) =>
        store().setChannelParticipantsSnapshot(ids, map),
      setConversationParticipantsSnapshot: (ids, map) =>
        store().setConversationParticipantsSnapshot(ids, map),
      useScreenShareInServer,
    },
  });

  configureRealtime({
    voice: {
      session: () => {
        const { activeScope, activeChannelId, activeConversationId } = store();
        return { activeScope, activeChannelId, activeConversationId };
      },
      setChannelParticipantsSnapshot: (ids, map) =>
        store().setChannelParticipantsSnapshot(ids, map),
      upsertChannelParticipant: (id, participant) =>
        store().upsertChannelParticipant(id, participant),
      removeChannelParticipant: (id, userId) => store().removeChannelParticipant(id, userId),
      upsertConversationParticipant: (id, participant) =>
        store().upsertConversationParticipant(id, participant),
      removeConversationParticipant: (id, userId) =>
        store().removeConversationParticipant(id, userId),
      addParticipant: (participant) => {
        // The media room is the authority on the session's own entries once connected.
        const held = store().participants.find((entry) => entry.userId === participant.userId);
        store().addParticipant(held ? { ...participant, ...held } : participant);
      },
      removeParticipant: (userId) => store().removeParticipant(userId),
      updateUserProfile: (userId, patch) => store().updateUserProfile(userId, patch),
      leaveVoiceChannel: () => withVoiceService((service) => service.leaveVoiceChannel()),
      joinVoiceChannel: (id) => withVoiceService((service) => service.joinVoiceChannel(id)),
      syncServerVoiceMuteState: (serverId, isMuted) =>
        withVoiceService((service) => service.syncServerVoiceMuteState(serverId, isMuted)),
      refreshConversationVoiceParticipants: (id) =>
        withVoiceService((service) => service.refreshConversationVoiceParticipants(id)),
    },
  });

  configureServerViews({
    voice: {
      subscribe: (listener) => voiceStore.subscribe(listener),
      getView: sidebarView,
      toggleScreenShare: (userId) =>
        store().setActiveScreenShare(store().activeScreenShareUserId === userId ? null : userId),
    },
  });

  configureConversationVoice(
    conversationVoiceOver(useVoiceStore, {
      joinConversationVoice: (id) =>
        withVoiceService((service) => service.joinConversationVoice(id)),
      leaveConversationVoice: () => withVoiceService((service) => service.leaveConversationVoice()),
      pingConversationVoice: (id) =>
        withVoiceService((service) => service.pingConversationVoice(id)),
      refreshConversationVoiceParticipants: (id) =>
        withVoiceService((service) => service.refreshConversationVoiceParticipants(id)),
    }),
  );

  configureSignOut({
    // Without a session there is nothing to leave, and nothing to load for it.
    leaveVoice: () =>
      inVoiceSession() ? withVoiceService((service) => service.leaveVoiceChannel()) : undefined,
    resetVoiceStore: () => store().resetAll(),
  });

  configureShellRegions({
    VoiceChannelView,
    ScreenShareView,
    ScreenShareSettingsDialog: ScreenShareDialog,
    UserDock: withVoiceStatus(shellRegions().UserDock),
  });

  connectPushToTalk({
    setPushToTalkActive: (pressed) =>
      withVoiceService((service) => service.setPushToTalkActive(pressed)),
  });
  preloadRoomSounds();
  // Leave notices need a signed-in session; flush once one exists.
  const startFlush = () => {
    if (!authStore.getState().user) return false;
    // Only leaves a closed page could not deliver need the service at start.
    if (readPendingLeaves().length > 0) {
      loadVoiceService()
        .then((service) => service.pendingLeaves.start())
        .catch(logFailure('pending leave flush'));
    }
    return true;
  };
  if (!startFlush()) {
    const stop = authStore.subscribe(() => {
      if (startFlush()) stop();
    });
  }
}

registerVoice();
