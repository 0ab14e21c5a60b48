// The centre of the window for a voice channel: the stage with a card per
// participant, the join button outside the session and the camera toggle in it.
import { useEffect, useRef } from 'react';
import '@assets/styles/voice.css';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import { useSettingsStore } from '../../core/settings/settingsStore';
import { useShellNavigation, type ChannelRegionProps } from '../../core/shell/regions';
import { focusTextOf } from '../../core/shell/WorkspaceFrame';
import { useServerStore } from '../../core/stores/serverStore';
import type { Channel, Member, VoiceParticipant } from '../../core/types';
import type { RoomTrack } from '../roomClient';
import { voiceService } from '../runtime';
import { useVoiceStore } from '../voiceStore';
import { avatarColor } from './avatarColor';

const NO_CHANNELS: Channel[] = [];
const NO_MEMBERS: Member[] = [];
const NO_MUTED: string[] = [];

/** A video element showing one track; detaches on change and on unmount. */
export function TrackVideo({
  track,
  muted,
  className,
  onDoubleClick,
}: {
  track: RoomTrack;
  muted: boolean;
  className: string;
  onDoubleClick?: () => void;
}) {
  const ref = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element) return undefined;
    track.attach(element);
    return () => track.detach(element);
  }, [track]);
  return (
    <video
      ref={ref}
      className={className}
      autoPlay
      playsInline
      muted={muted}
      onDoubleClick={onDoubleClick}
    />
  );
}

function ParticipantCard({
  participant,
  member,
  isSelf,
  ownAvatar,
  locallyMuted,
  sharing,
  camera,
}: {
  participant: VoiceParticipant;
  member: Member | null;
  isSelf: boolean;
  ownAvatar: string | null;
  locallyMuted: boolean;
  sharing: boolean;
  camera: RoomTrack | null;
}) {
  const { t } = useI18n();
  const localMute = locallyMuted && !isSelf;
  const speaking = participant.isSpeaking && !participant.isMuted && !localMute;
  const picture = participant.avatarUrl || member?.avatarUrl || (isSelf ? ownAvatar : null);
  const state = speaking
    ? { text: t('voice.view.stateSpeaking'), className: 'is-live' }
    : localMute
      ? { text: t('voice.view.stateLocallyMuted'), className: 'is-local-muted' }
      : participant.isMuted
        ? { text: t('voice.view.stateMicOff'), className: 'is-muted' }
        : { text: t('voice.view.stateReady'), className: 'is-idle' };
  const note = localMute
    ? t('voice.view.noteOnlyYouMuted')
    : participant.isMuted
      ? t('voice.view.noteMicOff')
      : t('voice.view.noteLineOpen');
  return (
    <li className={`voice-card${speaking ? ' is-speaking' : ''}`} data-user-id={participant.userId}>
      {camera ? (
        <TrackVideo track={camera} muted={isSelf} className="voice-camera-tile" />
      ) : (
        <span className="voice-card-avatar" style={{ background: avatarColor(participant.userId) }}>
          {picture ? (
            <img src={picture} alt="" />
          ) : (
            (participant.displayName.charAt(0) || '?').toUpperCase()
          )}
        </span>
      )}
      <strong className="voice-card-name">{participant.displayName}</strong>
      <span className="voice-card-badges">
        {sharing && <span className="voice-card-badge">{t('voice.view.activity.sharing')}</span>}
        {camera && <span className="voice-card-badge">{t('voice.view.activity.camera')}</span>}
      </span>
      <span className={`voice-card-state ${state.className}`}>{state.text}</span>
      <span className="voice-card-note">{note}</span>
    </li>
  );
}

export function VoiceChannelView({ serverId, channelId }: ChannelRegionProps) {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const channels = useServerStore((state) => state.channels[serverId] ?? NO_CHANNELS);
  const members = useServerStore((state) => state.members[serverId] ?? NO_MEMBERS);
  const user = useAuthStore((state) => state.user);
  const locallyMutedUsers = useSettingsStore(
    (state) => state.localMutedUsersByServer[serverId] ?? NO_MUTED,
  );
  const activeChannelId = useVoiceStore((state) => state.activeChannelId);
  const participants = useVoiceStore((state) => state.participants);
  const connecting = useVoiceStore((state) => state.connecting);
  const screenShares = useVoiceStore((state) => state.screenShares);
  const cameraTracks = useVoiceStore((state) => state.cameraTracks);
  const localCameraEnabled = useVoiceStore((state) => state.localCameraEnabled);
  const cameraStarting = useVoiceStore((state) => state.cameraStarting);
  const canPublishMicrophone = useVoiceStore((state) => state.canPublishMicrophone);

  const channel = channels.find((item) => item.id === channelId);
  const inSession = activeChannelId === channelId;
  const focusText = focusTextOf(channels, t('app.page.serverFocusDefault'));
  const speakingCount = participants.filter(
    (entry) => entry.isSpeaking && !entry.isMuted && !locallyMutedUsers.includes(entry.userId),
  ).length;
  const cards = inSession ? participants : [];

  return (
    <section className="voice-view center-panel">
      <header className="voice-view-header">
        <span className="shell-kicker">{t('voice.view.kicker')}</span>
        <h2 className="center-panel-title">{channel?.name ?? ''}</h2>
        <p className="center-panel-body">{channel?.topic || focusText}</p>
        <div className="voice-view-chips">
          {inSession && speakingCount > 0 && (
            <span className="voice-chip is-speaking">
              {t('voice.view.speakingCount', { count: speakingCount })}
            </span>
          )}
          <span className="voice-chip">
            {inSession ? t('voice.view.liveChip') : t('voice.view.idleChip')}
          </span>
          {inSession && (
            <button
              type="button"
              className="voice-leave-button"
              title={t('voice.view.leave')}
              aria-label={t('voice.view.leave')}
              onClick={() => void navigation.leaveVoiceChannel()}
            >
              ✕
            </button>
          )}
        </div>
      </header>
      <div className="voice-view-body">
        <div className="voice-view-stage">
          <div className="voice-view-section-head">
            <h3>{t('voice.view.participantsTitle')}</h3>
            <p>
              {inSession
                ? t('voice.view.participantsConnected', { count: participants.length })
                : t('voice.view.participantsPending')}
            </p>
            <span className="voice-chip">
              {connecting
                ? t('voice.view.chipConnecting')
                : inSession
                  ? t('voice.view.chipConnected')
                  : t('voice.view.chipReady')}
            </span>
          </div>
          {cards.length === 0 ? (
            <div className="voice-view-empty">
              <span className="shell-kicker">{t('voice.view.emptyKicker')}</span>
              <strong>{inSession ? t('voice.view.emptyAlone') : t('voice.view.emptyReady')}</strong>
              <p>{inSession ? t('voice.view.emptyJoined') : t('voice.view.emptyIdle')}</p>
            </div>
          ) : (
            <ul className="voice-card-grid">
              {cards.map((participant) => (
                <ParticipantCard
                  key={participant.userId}
                  participant={participant}
                  member={members.find((member) => member.userId === participant.userId) ?? null}
                  isSelf={participant.userId === user?.id}
                  ownAvatar={user?.avatarUrl ?? null}
                  locallyMuted={locallyMutedUsers.includes(participant.userId)}
                  sharing={screenShares.some((share) => share.userId === participant.userId)}
                  camera={
                    cameraTracks.find((entry) => entry.userId === participant.userId)?.videoTrack ??
                    null
                  }
                />
              ))}
            </ul>
          )}
        </div>
        <aside className="voice-view-side">
          {inSession ? (
            <>
              {canPublishMicrophone && (
                <button
                  type="button"
                  className="shell-button voice-camera-button"
                  aria-pressed={localCameraEnabled}
                  disabled={cameraStarting}
                  onClick={() => void voiceService().switchCamera(!localCameraEnabled)}
                >
                  {localCameraEnabled ? t('voice.view.camera.off') : t('voice.view.camera.on')}
                </button>
              )}
              <div className="center-panel-card">
                <span className="shell-kicker">{t('voice.view.controlsKicker')}</span>
                <strong>{t('voice.view.controlsTitle')}</strong>
                <p>{t('voice.view.controlsBody')}</p>
              </div>
            </>
          ) : (
            <button
              type="button"
              className="shell-button voice-join-button"
              disabled={connecting}
              onClick={() => void voiceService().joinVoiceChannel(channelId)}
            >
              {connecting ? t('voice.view.joining') : t('voice.view.join')}
            </button>
          )}
        </aside>
      </div>
    </section>
  );
}
