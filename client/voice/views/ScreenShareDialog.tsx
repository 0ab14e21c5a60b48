// The screen-share dialog: the profile for the next start, and start,
// change source and end for the own share.
import '@assets/styles/voice.css';
import { Dialog } from '../../core/shell/Dialog';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import type { DialogProps } from '../../core/shell/regions';
import { useServerStore } from '../../core/stores/serverStore';
import type { Channel } from '../../core/types';
import { voiceService } from '../runtime';
import {
  useVoiceStore,
  voiceStore,
  type ScreenSharePreferences,
  type ScreenShareResolution,
} from '../voiceStore';

const NO_CHANNELS: Channel[] = [];
const RESOLUTIONS: { value: ScreenShareResolution; note: string }[] = [
  { value: '720p', note: 'screenShare.modal.resolution.720.note' },
  { value: '900p', note: 'screenShare.modal.resolution.900.note' },
  { value: '1080p', note: 'screenShare.modal.resolution.1080.note' },
];
const FRAME_RATES: { value: 30 | 60; note: string }[] = [
  { value: 30, note: 'screenShare.modal.frameRate.30.note' },
  { value: 60, note: 'screenShare.modal.frameRate.60.note' },
];

export function ScreenShareDialog({ open, onClose }: DialogProps) {
  const { t } = useI18n();
  const user = useAuthStore((state) => state.user);
  const activeServerId = useServerStore((state) => state.activeServerId);
  const channels = useServerStore((state) =>
    state.activeServerId ? (state.channels[state.activeServerId] ?? NO_CHANNELS) : NO_CHANNELS,
  );
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const canShareScreen = useVoiceStore((state) => state.canShareScreen);
  const starting = useVoiceStore((state) => state.screenShareStarting);
  const preferences = useVoiceStore((state) => state.screenSharePreferences);
  const shares = useVoiceStore((state) => state.screenShares);
  if (!open || !user || !activeServerId) return null;

  const channel = channels.find((item) => item.id === activeChannelId) ?? null;
  const own = shares.find((entry) => entry.isLocal) ?? null;
  const live = own !== null;
  const canCapture = typeof navigator.mediaDevices?.getDisplayMedia === 'function';

  const change = (next: Partial<ScreenSharePreferences>) => {
    voiceStore.getState().setScreenSharePreferences({ ...preferences, ...next });
    if (live && !voiceStore.getState().screenShareStarting) {
      void voiceService().restartScreenShare();
    }
  };
  const start = async () => {
    await voiceService().startScreenShare();
    const state = voiceStore.getState();
    const ownId = user.id;
    if (state.screenShares.some((entry) => entry.userId === ownId || entry.isLocal)) onClose();
  };
  const audioLine = live
    ? own.audioTrack
      ? t('screenShare.modal.audioLiveActive')
      : preferences.includeAudio
        ? t('screenShare.modal.audioRequestedMissing')
        : t('screenShare.modal.audioOff')
    : preferences.includeAudio
      ? t('screenShare.modal.audioWillRequest')
      : t('screenShare.modal.audioVideoOnly');

  return (
    <Dialog
      className="screen-share-dialog"
      kicker={t('screenShare.modal.kicker')}
      title={t('screenShare.modal.title')}
      body={t('screenShare.modal.body')}
      onBackdrop={onClose}
      onEscape={onClose}
    >
      <section className="screen-share-dialog-status">
        <h3>{t('screenShare.modal.statusTitle')}</h3>
        <p>
          {channel
            ? t('screenShare.modal.connectedTo', { name: channel.name })
            : t('screenShare.modal.noChannel')}
        </p>
        {channel && !canShareScreen && <p>{t('screenShare.modal.noPermission')}</p>}
        <span className="voice-chip">
          {live ? t('screenShare.modal.statusLive') : t('screenShare.modal.statusReady')}
        </span>
        <div className="center-panel-card">
          <strong>{own?.label ?? t('screenShare.modal.streamOff')}</strong>
          <p>
            {live
              ? t('screenShare.modal.streamVisible', { value: own.surfaceLabel })
              : channel
                ? t('screenShare.modal.streamSwitchesView')
                : t('screenShare.modal.streamVoiceOnly')}
          </p>
          <p>
            {t('screenShare.modal.selectedProfile', {
              value: `${preferences.resolution} • ${preferences.frameRate} FPS`,
            })}
          </p>
          <p>{audioLine}</p>
        </div>
      </section>
      <section className="screen-share-dialog-video">
        <h3>{t('screenShare.modal.videoTitle')}</h3>
        <p>{t('screenShare.modal.videoBody')}</p>
        <div className="screen-share-choices" role="group">
          {RESOLUTIONS.map((item) => (
            <button
              key={item.value}
              type="button"
              className={`screen-share-choice${preferences.resolution === item.value ? ' is-active' : ''}`}
              aria-pressed={preferences.resolution === item.value}
              onClick={() => change({ resolution: item.value })}
            >
              <strong>{item.value}</strong>
              <span>{t(item.note)}</span>
            </button>
          ))}
        </div>
        <div className="screen-share-choices" role="group">
          {FRAME_RATES.map((item) => (
            <button
              key={item.value}
              type="button"
              className={`screen-share-choice${preferences.frameRate === item.value ? ' is-active' : ''}`}
              aria-pressed={preferences.frameRate === item.value}
              onClick={() => change({ frameRate: item.value })}
            >
              <strong>{`${item.value} FPS`}</strong>
              <span>{t(item.note)}</span>
            </button>
          ))}
        </div>
        <label className="screen-share-audio-toggle">
          <input
            type="checkbox"
            checked={preferences.includeAudio}
            onChange={(event) => change({ includeAudio: event.target.checked })}
          />
          <span>
            <strong>{t('screenShare.modal.systemAudioTitle')}</strong>
            <span>{t('screenShare.modal.systemAudioBody')}</span>
          </span>
        </label>
      </section>
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" onClick={onClose}>
          {t('common.close')}
        </button>
        {live ? (
          <>
            <button
              type="button"
              className="shell-button"
              disabled={starting}
              onClick={() => void voiceService().restartScreenShare()}
            >
              {t('screenShare.modal.changeSource')}
            </button>
            <button
              type="button"
              className="shell-button is-danger"
              disabled={starting}
              onClick={() => void voiceService().stopScreenShare()}
            >
              {t('screenShare.modal.end')}
            </button>
          </>
        ) : (
          <button
            type="button"
            className="shell-button"
            disabled={!channel || !canCapture || !canShareScreen || starting}
            onClick={() => void start()}
          >
            {starting ? t('screenShare.modal.starting') : t('screenShare.modal.start')}
          </button>
        )}
      </div>
    </Dialog>
  );
}
