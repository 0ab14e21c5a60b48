// One screen share large in the centre of the window.
import { useState } from 'react';
import '@assets/styles/voice.css';
import { useI18n } from '../../core/i18n';
import { useSettingsStore } from '../../core/settings/settingsStore';
import { useShellPageStore } from '../../core/shell/pageStore';
import { useShellNavigation, type ServerRegionProps } from '../../core/shell/regions';
import { useServerStore } from '../../core/stores/serverStore';
import type { Channel } from '../../core/types';
import { voiceService } from '../runtime';
import { useVoiceStore, voiceStore } from '../voiceStore';
import { TrackVideo } from './VoiceChannelView';

const NO_CHANNELS: Channel[] = [];
const NO_MUTED: string[] = [];

export function ScreenShareView({ serverId }: ServerRegionProps) {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const [focused, setFocused] = useState(false);
  const channels = useServerStore((state) => state.channels[serverId] ?? NO_CHANNELS);
  const shares = useVoiceStore((state) => state.screenShares);
  const activeUserId = useVoiceStore((state) => state.activeScreenShareUserId);
  const participantCount = useVoiceStore((state) => state.participants.length);
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const locallyMuted = useSettingsStore(
    (state) => state.localMutedUsersByServer[serverId] ?? NO_MUTED,
  );
  const openSettings = useShellPageStore((state) => state.setScreenShareSettingsOpen);
  const share = shares.find((entry) => entry.userId === activeUserId);
  if (!share) return null;
  const channelName = channels.find((channel) => channel.id === activeChannelId)?.name ?? '';

  return (
    <section className={`screen-share-view center-panel${focused ? ' is-focused' : ''}`}>
      <header className="screen-share-header">
        <span className="shell-kicker">{t('voice.screenShareView.liveKicker')}</span>
        <h2 className="center-panel-title">
          {share.isLocal
            ? t('voice.screenShareView.localTitle')
            : t('voice.screenShareView.remoteTitle', { name: share.displayName })}
        </h2>
        <p className="center-panel-body screen-share-subtitle">
          {share.surfaceLabel} · {channelName}
        </p>
        <div className="voice-view-chips">
          <button type="button" className="voice-chip" onClick={() => setFocused(!focused)}>
            {focused
              ? t('voice.screenShareView.fullscreenOff')
              : t('voice.screenShareView.fullscreenOn')}
          </button>
          <span className="voice-chip">
            {t('voice.screenShareView.peopleChip', { count: participantCount })}
          </span>
          <span className="voice-chip is-live">{t('voice.screenShareView.liveChip')}</span>
          {!share.isLocal && (
            <button
              type="button"
              className="voice-chip"
              onClick={() => voiceStore.getState().setActiveScreenShare(null)}
            >
              {t('voice.screenShareView.returnChat')}
            </button>
          )}
        </div>
      </header>
      <div className="screen-share-stage">
        {share.videoTrack ? (
          <TrackVideo
            track={share.videoTrack}
            muted={share.isLocal}
            className="screen-share-video"
            onDoubleClick={() => setFocused(!focused)}
          />
        ) : (
          <div className="voice-view-empty">
            <span className="shell-kicker">{t('voice.screenShareView.waitingKicker')}</span>
            <strong>{t('voice.screenShareView.waitingTitle')}</strong>
            <p>{t('voice.screenShareView.waitingBody')}</p>
          </div>
        )}
      </div>
      <div className="screen-share-controls">
        {share.isLocal ? (
          <>
            <button type="button" className="shell-button" onClick={() => openSettings(true)}>
              {t('voice.screenShareView.settings')}
            </button>
            <button
              type="button"
              className="shell-button is-danger"
              onClick={() => void voiceService().stopScreenShare()}
            >
              {t('voice.screenShareView.stop')}
            </button>
          </>
        ) : (
          <button
            type="button"
            className="shell-button"
            onClick={() => voiceStore.getState().setActiveScreenShare(null)}
          >
            {t('voice.screenShareView.leaveStream')}
          </button>
        )}
        <button
          type="button"
          className="shell-button is-ghost"
          onClick={() => void navigation.leaveVoiceChannel()}
        >
          {t('voice.screenShareView.leaveChannel')}
        </button>
      </div>
      <p className="screen-share-footer">
        {share.isLocal
          ? t('voice.screenShareView.localControlsHint')
          : share.audioTrack
            ? locallyMuted.includes(share.userId)
              ? t('voice.screenShareView.remoteAudioMuted')
              : t('voice.screenShareView.remoteAudioPlaying')
            : null}
      </p>
    </section>
  );
}
