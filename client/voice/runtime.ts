// The one voice service of the page, built on the real stores, REST calls,
// livekit room and audio facilities.
import { conversationApi } from '../core/api/endpoints/conversation';
import { messageApi } from '../core/api/endpoints/message';
import { t } from '../core/i18n';
import { authStore } from '../core/session/authStore';
import { settingsStore } from '../core/settings/settingsStore';
import { serverStore } from '../core/stores/serverStore';
import { toast } from '../core/stores/toastStore';
import { createLivekitRoom } from './livekitRoom';
import { NoiseSuppressionGraph } from './rnnoise/noiseSuppressionGraph';
import { playJoinSound, playLeaveSound } from './roomSounds';
import { startSpeakingMonitor } from './speakingMonitor';
import { VoiceService } from './voiceService';
import { voiceStore } from './voiceStore';

/** Output elements live in one hidden container so they can be found and removed together. */
function createAudioElement(): HTMLAudioElement {
  let container = document.getElementById('voice-audio-outputs');
  if (!container) {
    container = document.createElement('div');
    container.id = 'voice-audio-outputs';
    container.hidden = true;
    document.body.appendChild(container);
  }
  const element = document.createElement('audio');
  container.appendChild(element);
  return element;
}

let service: VoiceService | null = null;

export function voiceService(): VoiceService {
  service ??= new VoiceService({
    api: {
      joinChannel: (id) => messageApi.joinVoice(id),
      leaveChannel: (id) => messageApi.leaveVoice(id),
      joinConversation: (id) => conversationApi.joinVoice(id),
      leaveConversation: (id) => conversationApi.leaveVoice(id),
      conversationParticipants: (id) => conversationApi.getVoiceParticipants(id),
      pingConversation: (id) => conversationApi.pingVoice(id),
    },
    createRoom: createLivekitRoom,
    voice: voiceStore,
    settings: settingsStore,
    servers: serverStore,
    currentUser: () => authStore.getState().user,
    toast,
    t,
    sounds: { join: playJoinSound, leave: playLeaveSound },
    startSpeakingMonitor: (track, write) => startSpeakingMonitor(track, write),
    graph: new NoiseSuppressionGraph(),
    createAudioElement,
    isOnline: () => navigator.onLine !== false,
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    canCaptureDisplay: () => typeof navigator.mediaDevices?.getDisplayMedia === 'function',
  });
  return service;
}
