// The centre view of a text channel: header, timeline, typing line and
// composer, with the file drop overlay and the pins and search panels over them.
import { useCallback, useEffect, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { joinChannel, leaveChannel } from '../../core/realtime';
import { useAuthStore } from '../../core/session';
import type { ChannelChatProps } from '../../core/shell/regions';
import { useServerStore } from '../../core/stores';
import { canManageMessagesIn, hasChannelPermission } from '../../servers/permissions';
import { Composer } from '../composer/Composer';
import { TypingIndicator } from '../composer/TypingIndicator';
import { useAttachmentQueue } from '../composer/useAttachmentQueue';
import '@assets/styles/timeline.css';
import '@assets/styles/composer.css';
import { chatExtensions } from './chatExtensions';
import { MessageList } from './MessageList';
import type { TimelineApi } from './timelineLoader';
import { useFileDrop } from './useFileDrop';

export interface ChatPanelProps extends ChannelChatProps {
  /** The history calls; `messageApi` unless given. */
  api?: TimelineApi;
}

export function ChatPanel({ serverId, channelId, focusText, memberCount, api }: ChatPanelProps) {
  const { t } = useI18n();
  const channel = useServerStore(
    (state) => state.channels[serverId]?.find((held) => held.id === channelId) ?? null,
  );
  const server = useServerStore(
    (state) => state.servers.find((held) => held.id === serverId) ?? null,
  );
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const canManageMessages = canManageMessagesIn(server, channel);
  const canReact = hasChannelPermission(server, channel, 'AddReactions', userId);
  const canManageReactions = hasChannelPermission(server, channel, 'ManageReactions', userId);

  const queue = useAttachmentQueue();
  const drop = useFileDrop(queue.addFiles);
  const [pinsOpen, setPinsOpen] = useState(false);
  const [pinsVersion, setPinsVersion] = useState(0);
  const [searchQuery, setSearchQuery] = useState('');
  const [searchAuthorId, setSearchAuthorId] = useState<string | null>(null);
  // The search panel shows while there is something to search by.
  const searchOpen = searchQuery.trim() !== '' || searchAuthorId !== null;
  const clearSearch = useCallback(() => {
    setSearchQuery('');
    setSearchAuthorId(null);
  }, []);
  const onPinsChanged = useCallback(() => setPinsVersion((version) => version + 1), []);

  // The hub delivers this channel's messages and typing while it is shown.
  useEffect(() => {
    joinChannel(channelId).catch((error) =>
      console.warn('[messaging] joining the channel failed', error),
    );
    return () => {
      leaveChannel(channelId).catch((error) =>
        console.warn('[messaging] leaving the channel failed', error),
      );
    };
  }, [channelId]);

  // Another channel: the panels close and the search field empties at once…
  const [shownChannelId, setShownChannelId] = useState(channelId);
  if (shownChannelId !== channelId) {
    setShownChannelId(channelId);
    setPinsOpen(false);
    setSearchQuery('');
    setSearchAuthorId(null);
  }
  // …and the queue and the drag counter start over.
  const { clear: clearQueue } = queue;
  const { reset: resetDrop } = drop;
  useEffect(() => {
    clearQueue();
    resetDrop();
  }, [channelId, clearQueue, resetDrop]);

  const { PinsToggle, PinsPanel, SearchField, SearchPanel } = chatExtensions();
  const topic = channel?.topic?.trim() || focusText;

  return (
    <section className="chat-panel" {...drop.handlers}>
      <header className="chat-panel-header">
        <span className="chat-panel-mark" aria-hidden="true">
          #
        </span>
        <h1 className="chat-panel-name">{channel?.name ?? ''}</h1>
        <span className="chat-panel-divider" aria-hidden="true" />
        <p className="chat-panel-topic">{topic}</p>
        <div className="chat-panel-tools">
          {SearchField ? (
            <SearchField
              channelId={channelId}
              serverId={serverId}
              query={searchQuery}
              onQueryChange={setSearchQuery}
              onClear={clearSearch}
            />
          ) : null}
          {PinsToggle ? (
            <PinsToggle
              channelId={channelId}
              serverId={serverId}
              open={pinsOpen}
              onToggle={() => setPinsOpen((open) => !open)}
            />
          ) : null}
          <span className="chat-panel-members">
            {t('common.membersCount', { count: memberCount })}
          </span>
        </div>
      </header>
      <MessageList
        channelId={channelId}
        canManageMessages={canManageMessages}
        canReact={canReact}
        canManageReactions={canManageReactions}
        channelServerId={channel?.serverId ?? serverId}
        onPinsChanged={onPinsChanged}
        api={api}
      />
      <TypingIndicator channelId={channelId} />
      <Composer
        channelId={channelId}
        channelName={channel?.name ?? ''}
        serverId={serverId}
        queue={queue}
      />
      {drop.over ? (
        <div className="file-drop-overlay">
          <div className="file-drop-card">
            <strong>{t('chat.drop.title')}</strong>
            <span>{t('chat.drop.body')}</span>
          </div>
        </div>
      ) : null}
      {PinsPanel ? (
        <PinsPanel
          refreshKey={pinsVersion}
          channelId={channelId}
          serverId={serverId}
          open={pinsOpen}
          onClose={() => setPinsOpen(false)}
        />
      ) : null}
      {SearchPanel ? (
        <SearchPanel
          channelId={channelId}
          serverId={serverId}
          open={searchOpen}
          query={searchQuery}
          authorId={searchAuthorId}
          onAuthorChange={setSearchAuthorId}
          onClose={clearSearch}
        />
      ) : null}
    </section>
  );
}
