// Calling from a conversation: ring the others (joining the room first when
// needed), join, or leave the conversation's voice room.
import { getApiErrorText } from '../../core/api/errorText';
import { useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import type { ConversationSummary } from '../../core/types';
import { conversationVoice } from './conversationVoice';

export function CallButtons({ summary }: { summary: ConversationSummary }) {
  const { t } = useI18n();
  const voice = conversationVoice();
  const session = voice.useSession();
  const inRoom =
    session.activeScope === 'conversation' && session.activeConversationId === summary.id;
  const group = summary.type === 'group';
  const connecting = session.connecting;

  const call = async () => {
    try {
      if (!inRoom) await voice.joinConversationVoice(summary.id);
      await voice.pingConversationVoice(summary.id);
      voice.refreshConversationVoiceParticipants(summary.id).catch(() => undefined);
      toast.success(
        t(
          group
            ? 'social.conversationCenter.groupCallSent'
            : 'social.conversationCenter.directCallSent',
        ),
      );
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.callNotificationFailed'));
    }
  };

  const join = async () => {
    try {
      await voice.joinConversationVoice(summary.id);
      await voice.refreshConversationVoiceParticipants(summary.id);
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.voiceJoinFailed'));
    }
  };

  const leave = async () => {
    try {
      await voice.leaveConversationVoice();
    } catch {
      toast.error(t('social.conversationCenter.voiceLeaveFailed'));
    }
  };

  return (
    <>
      <button
        type="button"
        className="shell-button conversation-call"
        disabled={connecting}
        onClick={() => void call()}
      >
        {connecting
          ? t('connection.connecting')
          : t(group ? 'social.actions.startGroupCall' : 'social.actions.call')}
      </button>
      {inRoom ? (
        <button type="button" className="shell-button is-ghost" onClick={() => void leave()}>
          {t('social.actions.leave')}
        </button>
      ) : (
        <button
          type="button"
          className="shell-button is-ghost"
          disabled={connecting}
          onClick={() => void join()}
        >
          {connecting ? t('connection.connecting') : t('social.actions.join')}
        </button>
      )}
    </>
  );
}
