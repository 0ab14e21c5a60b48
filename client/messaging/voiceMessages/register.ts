// Installs the composer's voice message recorder into the chat panel.
import { configureChatExtensions } from '../timeline/chatExtensions';
import { VoiceMessageRecorder } from './VoiceMessageRecorder';

export function registerVoiceMessages(): void {
  configureChatExtensions({ VoiceMessageButton: VoiceMessageRecorder });
}
