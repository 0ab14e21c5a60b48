// Installs the poll block in messages and the poll composer into the chat panel.
import { createElement } from 'react';
import { configureChatExtensions } from '../timeline/chatExtensions';
import { PollComposer } from './PollComposer';
import { PollView } from './PollView';

export function registerPolls(): void {
  configureChatExtensions({
    renderPoll: ({ message, channelId }) =>
      message.poll
        ? createElement(PollView, { channelId, messageId: message.id, poll: message.poll })
        : null,
    PollComposer,
  });
}
