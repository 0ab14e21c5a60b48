// The composer's voice message tool: a record button, and while recording a
// stop button, the elapsed time and a cancel button. A finished recording
// joins the attachment queue and is sent with the send button.
import { useCallback } from 'react';
import { useI18n } from '../../core/i18n';
import type { ComposerToolProps } from '../timeline/chatExtensions';
import { formatElapsed } from './recordingFormat';
import { useVoiceRecorder } from './useVoiceRecorder';
import '@assets/styles/voice-messages.css';

function MicrophoneIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none">
      <rect x="9" y="3" width="6" height="11" rx="3" stroke="currentColor" strokeWidth="2" />
      <path
        d="M5 11a7 7 0 0 0 14 0M12 18v3"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
      />
    </svg>
  );
}

export function VoiceMessageRecorder({ disabled, addFiles }: ComposerToolProps) {
  const { t } = useI18n();
  const onFile = useCallback((file: File) => addFiles([file]), [addFiles]);
  const recorder = useVoiceRecorder(onFile);

  if (!recorder.recording) {
    return (
      <button
        type="button"
        className="composer-icon-button voice-message-start"
        aria-label={t('chat.voiceMessage.start')}
        title={t('chat.voiceMessage.start')}
        disabled={disabled}
        onClick={() => void recorder.start()}
      >
        <MicrophoneIcon />
      </button>
    );
  }
  return (
    <div className="voice-message-recording">
      <button
        type="button"
        className="voice-message-stop"
        aria-label={t('chat.voiceMessage.stop')}
        title={t('chat.voiceMessage.stop')}
        onClick={recorder.stop}
      >
        <span className="voice-message-stop-mark" aria-hidden="true" />
      </button>
      <span className="voice-message-timer" role="timer">
        {formatElapsed(recorder.elapsedMs)}
      </span>
      <button type="button" className="voice-message-cancel" onClick={recorder.cancel}>
        {t('common.cancel')}
      </button>
    </div>
  );
}
