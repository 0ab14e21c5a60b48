export {
  joinChannel,
  joinConversation,
  joinServer,
  leaveChannel,
  leaveConversation,
  leaveServer,
  restartSignalR,
  sendConversationTyping,
  sendTyping,
  startSignalR,
  stopSignalR,
} from './connection';
export { publishPresencePreference, setPresence } from './presence';
export { configureRealtime, type RealtimeFetchSettings, type RealtimeServices } from './services';
export type { RealtimeVoice, VoiceProfilePatch, VoiceScope, VoiceSessionView } from './voice';
export { createSignalRHub, type HubFactory, type HubOptions, type RealtimeHub } from './hub';
export { getRealtimeGroups, type RealtimeGroups } from './state';
export { wireRealtimeIntoSession } from './wiring';
