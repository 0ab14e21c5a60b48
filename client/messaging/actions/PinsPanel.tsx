// The channel's pinned messages, in a panel over the timeline's right side.
import { useEffect, useState } from 'react';
import { getApiErrorText } from '../../core/api/errorText';
import { messageApi } from '../../core/api/endpoints/message';
import { formatDateTime, useI18n } from '../../core/i18n';
import { channelMessageStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';
import { messageSummary } from '../content/messageText';
import type { PanelOverlayProps, PanelToolProps } from '../timeline/chatExtensions';
import '@assets/styles/message-actions.css';
import { PinIcon } from '../content/icons';

export type PinsCall = (channelId: string) => Promise<ChannelMessage[]>;

export interface PinsPanelProps extends PanelOverlayProps {
  refreshKey: number;
  getPins?: PinsCall;
}

type Load =
  | { state: 'loading' }
  | { state: 'failed'; text: string }
  | { state: 'loaded'; messages: ChannelMessage[] };

const PIN_TIME: Intl.DateTimeFormatOptions = {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
};

/** Mounted while open; a new channel or a pin change loads it afresh. */
export function PinsPanel(props: PinsPanelProps) {
  if (!props.open) return null;
  return <PinsPanelView key={`${props.channelId}:${props.refreshKey}`} {...props} />;
}

function PinsPanelView({
  channelId,
  serverId,
  onClose,
  getPins = messageApi.getPins,
}: PinsPanelProps) {
  const { t, locale } = useI18n();
  const [load, setLoad] = useState<Load>({ state: 'loading' });

  useEffect(() => {
    let live = true;
    getPins(channelId).then(
      (messages) => {
        if (live) setLoad({ state: 'loaded', messages });
      },
      (error: unknown) => {
        if (live) setLoad({ state: 'failed', text: getApiErrorText(error, 'chat.pinsLoadFailed') });
      },
    );
    return () => {
      live = false;
    };
  }, [channelId, getPins]);

  const jumpTo = (message: ChannelMessage) => {
    channelMessageStore
      .getState()
      .queueJumpTarget({ serverId, channelId, messageId: message.id, source: 'reply' });
    onClose();
  };
  const timeOf = (message: ChannelMessage): string => {
    const time = message.pinnedAt || message.createdAt;
    return time ? formatDateTime(time, PIN_TIME, locale) : t('notifications.time.justNow');
  };

  return (
    <aside className="pins-panel" aria-label={t('chat.pins.panelTitle')}>
      <header className="pins-panel-header">
        <div className="pins-panel-heading">
          <span className="pins-panel-kicker">{t('chat.pins.kicker')}</span>
          <h2 className="pins-panel-title">{t('chat.pins.panelTitle')}</h2>
          <span className="pins-panel-count">
            {load.state === 'loading'
              ? t('common.loading')
              : t('chat.pins.count', {
                  count: load.state === 'loaded' ? load.messages.length : 0,
                })}
          </span>
        </div>
        <button
          type="button"
          className="pins-panel-close"
          aria-label={t('chat.pins.closeAria')}
          onClick={onClose}
        >
          ×
        </button>
      </header>
      <div className="pins-panel-body">
        {load.state === 'loading' ? (
          <p className="pins-panel-status">{t('chat.pins.loading')}</p>
        ) : load.state === 'failed' ? (
          <div className="pins-panel-error">
            <strong>{t('chat.pins.errorTitle')}</strong>
            <span>{load.text}</span>
          </div>
        ) : load.messages.length === 0 ? (
          <p className="pins-panel-status">{t('chat.pins.empty')}</p>
        ) : (
          <ul className="pins-panel-list">
            {load.messages.map((message) => (
              <li key={message.id}>
                <button
                  type="button"
                  className="pins-panel-entry"
                  data-message-id={message.id}
                  onClick={() => jumpTo(message)}
                >
                  <span className="pins-panel-entry-head">
                    <strong className="pins-panel-author">{message.authorDisplayName}</strong>
                    <span className="pins-panel-time">{timeOf(message)}</span>
                  </span>
                  <span className="pins-panel-summary">{messageSummary(message, t)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </aside>
  );
}

/** The header button that opens and closes the pins panel. */
export function PinsToggle({
  open,
  onToggle,
}: PanelToolProps & { open: boolean; onToggle: () => void }) {
  const { t } = useI18n();
  return (
    <button
      type="button"
      className={`pins-toggle${open ? ' is-open' : ''}`}
      aria-label={t('chat.pins.title')}
      aria-pressed={open}
      title={t('chat.pins.title')}
      onClick={onToggle}
    >
      <PinIcon />
    </button>
  );
}
