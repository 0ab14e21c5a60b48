// Picks up to five text channels and copies a message into them.
import { useMemo, useState } from 'react';
import { getApiErrorText } from '../../core/api/errorText';
import { messageApi } from '../../core/api/endpoints/message';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import { toast, useServerStore } from '../../core/stores';
import '@assets/styles/message-actions.css';
import { FORWARD_TARGET_LIMIT, forwardCandidates, toggleTarget } from './forwardTargets';

export type ForwardCall = (
  channelId: string,
  messageId: string,
  targetChannelIds: string[],
) => Promise<unknown>;

export interface ForwardDialogProps {
  channelId: string;
  messageId: string;
  onClose: () => void;
  forward?: ForwardCall;
}

export function ForwardDialog({
  channelId,
  messageId,
  onClose,
  forward = messageApi.forward,
}: ForwardDialogProps) {
  const { t } = useI18n();
  const servers = useServerStore((state) => state.servers);
  const channels = useServerStore((state) => state.channels);
  const groups = useMemo(
    () => forwardCandidates(servers, channels, channelId),
    [servers, channels, channelId],
  );
  const [selected, setSelected] = useState<readonly string[]>([]);
  const [sending, setSending] = useState(false);

  const toggle = (targetId: string) => {
    const next = toggleTarget(selected, targetId);
    if (next.refused) {
      toast.error(t('chat.forward.maxTargets', { count: FORWARD_TARGET_LIMIT }));
      return;
    }
    setSelected(next.selected);
  };

  const send = async () => {
    if (sending || selected.length === 0) return;
    setSending(true);
    try {
      await forward(channelId, messageId, [...selected]);
      toast.success(t('chat.forward.success', { count: selected.length }));
      onClose();
    } catch (error) {
      toast.error(getApiErrorText(error, 'chat.forward.failed'));
      setSending(false);
    }
  };

  return (
    <Dialog
      className="forward-dialog"
      kicker={t('chat.forward.kicker')}
      title={t('chat.forward.title')}
      body={t('chat.forward.subtitle', { count: FORWARD_TARGET_LIMIT })}
      onBackdrop={sending ? undefined : onClose}
      onEscape={sending ? undefined : onClose}
    >
      {groups.length === 0 ? (
        <p className="forward-dialog-empty">{t('chat.forward.noTargets')}</p>
      ) : (
        <div className="forward-dialog-groups">
          {groups.map((group) => (
            <fieldset key={group.serverId} className="forward-dialog-group">
              <legend className="forward-dialog-server">{group.serverName}</legend>
              {group.channels.map((channel) => (
                <label key={channel.id} className="forward-dialog-channel">
                  <input
                    type="checkbox"
                    checked={selected.includes(channel.id)}
                    disabled={sending}
                    onChange={() => toggle(channel.id)}
                  />
                  <span className="forward-dialog-mark" aria-hidden="true">
                    #
                  </span>
                  <span className="forward-dialog-name">{channel.name}</span>
                </label>
              ))}
            </fieldset>
          ))}
        </div>
      )}
      <div className="server-dialog-actions">
        <button
          type="button"
          className="shell-button is-ghost"
          disabled={sending}
          onClick={onClose}
        >
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className="shell-button forward-dialog-send"
          disabled={sending || selected.length === 0}
          onClick={() => void send()}
        >
          {sending ? t('chat.forward.sending') : t('chat.forward.send', { count: selected.length })}
        </button>
      </div>
    </Dialog>
  );
}
