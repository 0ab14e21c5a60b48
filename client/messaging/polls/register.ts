// Installs the poll block in messages and the poll composer into the chat
// panel. Both load on first use.
import { createElement } from 'react';
import { lazyView } from '../../core/shell/lazyView';
import { configureChatExtensions } from '../timeline/chatExtensions';

const PollComposer = lazyView(() => import('./PollComposer').then((module) => module.PollComposer));
const PollView = lazyView(() => import('./PollView').then((module) => module.PollView));

export function registerPolls(): void {
  configureChatExtensions({
    renderPoll: ({ message, channelId }) =>
      message.poll
        ? createElement(PollView, { channelId, messageId: message.id, poll: message.poll })
        : null,
    PollComposer,
  });
}
