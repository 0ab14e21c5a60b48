// The voice part of the user panel: the hub and voice signal badges, where
// the session is, and the mute, deafen, leave and screen-share buttons.
import '@assets/styles/voice.css';
import { useI18n } from '../../core/i18n';
import { useShellPageStore } from '../../core/shell/pageStore';
import { useConversationStore } from '../../core/stores/conversationStore';
import { useRealtimeStatusStore } from '../../core/stores/realtimeStatusStore';
import { useServerStore } from '../../core/stores/serverStore';
import { withVoiceService } from '../lazyService';
import { useVoiceStore } from '../voiceStore';
import { hubBadge, voiceBadge, type BadgeState } from './connectionBadges';
import { voiceLocation } from './voiceLocation';

const BAR_HEIGHTS = [5, 8, 11, 14];

export function SignalBadge({
  icon,
  state,
  kind,
}: {
  icon: string;
  state: BadgeState;
  kind: string;
}) {
  return (
    <span
      className={`signal-badge is-${state.variant}`}
      data-badge={kind}
      data-bars={state.bars}
      title={state.tooltip}
      aria-label={state.tooltip}
      role="img"
    >
      <span className="signal-badge-icon" aria-hidden="true">
        {icon}
      </span>
      {BAR_HEIGHTS.map((height, index) => (
        <span
          key={height}
          className={`signal-badge-bar${
            state.variant === 'offline' ? ' is-offline' : index < state.bars ? ' is-lit' : ''
          }`}
          style={{ height }}
        />
      ))}
    </span>
  );
}

export function ConnectionBadges() {
  const status = useRealtimeStatusStore((state) => state.status);
  const latency = useRealtimeStatusStore((state) => state.latencyMs);
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const activeConversationId = useVoiceStore((state) => state.activeConversationId);
  const connecting = useVoiceStore((state) => state.connecting);
  const quality = useVoiceStore((state) => state.connectionQuality);
  return (
    <span className="connection-badges">
      <SignalBadge icon="⇅" kind="hub" state={hubBadge(status, latency)} />
      <SignalBadge
        icon="🔊"
        kind="voice"
        state={voiceBadge({
          activeChannelId,
          activeConversationId,
          connecting,
          connectionQuality: quality,
        })}
      />
    </span>
  );
}

export function VoiceStatusPanel() {
  useI18n();
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const activeConversationId = useVoiceStore((state) => state.activeConversationId);
  const isMuted = useVoiceStore((state) => state.isMuted);
  const isDeafened = useVoiceStore((state) => state.isDeafened);
  const canShareScreen = useVoiceStore((state) => state.canShareScreen);
  const ownShareLive = useVoiceStore((state) => state.screenShares.some((entry) => entry.isLocal));
  const servers = useServerStore((state) => state.servers);
  const channels = useServerStore((state) => state.channels);
  const conversation = useConversationStore((state) =>
    activeConversationId ? state.summaries[activeConversationId] : undefined,
  );
  const openShareSettings = useShellPageStore((state) => state.setScreenShareSettingsOpen);
  const location = voiceLocation({
    activeChannelId,
    activeConversationId,
    servers,
    channels,
    conversation,
  });

  return (
    <div className="voice-status-panel">
      <ConnectionBadges />
      {location && (
        <div className="voice-status-line">
          <span className="voice-location is-voice-active" title={location}>
            {location}
          </span>
          <div className="voice-status-buttons">
            <button
              type="button"
              className={`profile-voice-control-button voice-mute-button${isMuted ? ' is-active' : ''}`}
              title={isMuted ? 'Mikrofonu aç' : 'Mikrofonu kapat'}
              aria-label={isMuted ? 'Mikrofonu aç' : 'Mikrofonu kapat'}
              aria-pressed={isMuted}
              onClick={() => void withVoiceService((service) => service.toggleMicrophoneMute())}
            >
              🎙
            </button>
            <button
              type="button"
              className={`profile-voice-control-button voice-deafen-button${isDeafened ? ' is-active' : ''}`}
              title={isDeafened ? 'Sesi aç' : 'Sesi kapat'}
              aria-label={isDeafened ? 'Sesi aç' : 'Sesi kapat'}
              aria-pressed={isDeafened}
              onClick={() => void withVoiceService((service) => service.toggleDeafen())}
            >
              🎧
            </button>
            {activeChannelId && (
              <button
                type="button"
                className={`profile-share-button${ownShareLive ? ' is-live' : ''}`}
                aria-label="Ekran paylaşımı"
                disabled={!ownShareLive && !canShareScreen}
                title={
                  ownShareLive
                    ? 'Yayın ayarlarını aç'
                    : canShareScreen
                      ? 'Ekran paylaşımı başlat'
                      : 'Bu kanalda yayın açma iznin yok'
                }
                onClick={() => openShareSettings(true)}
              >
                🖥
              </button>
            )}
            {activeChannelId && ownShareLive && (
              <button
                type="button"
                className="profile-share-stop-button"
                title="Yayını bitir"
                aria-label="Yayını bitir"
                onClick={() => void withVoiceService((service) => service.stopScreenShare())}
              >
                ■
              </button>
            )}
            <button
              type="button"
              className="profile-voice-leave-button"
              title="Ses kanalından ayrıl"
              aria-label="Ses kanalından ayrıl"
              onClick={() => void withVoiceService((service) => service.leaveActiveVoiceSession())}
            >
              ✕
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
