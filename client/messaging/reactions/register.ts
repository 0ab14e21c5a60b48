// Installs the reaction bar under each message into the chat panel.
import { createElement } from 'react';
import { configureChatExtensions, type MessageRowContext } from '../timeline/chatExtensions';
import { ReactionBar } from './ReactionBar';

export function renderChannelReactions(context: MessageRowContext) {
  return createElement(ReactionBar, {
    message: context.message,
    scope: { kind: 'channel', channelId: context.channelId, serverId: context.serverId },
    canReact: context.canReact,
    canManageReactions: context.canManageReactions,
  });
}

export function registerReactions(): void {
  configureChatExtensions({ renderReactions: renderChannelReactions });
}
