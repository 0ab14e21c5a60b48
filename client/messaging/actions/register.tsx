// Installs the row's hover actions, the edit box, pins and the edit history into the chat panel.
import { configureChatExtensions } from '../timeline/chatExtensions';
import { MessageActions } from './MessageActions';
import { EditableBubble } from './MessageEditBox';
import { PinsPanel, PinsToggle } from './PinsPanel';
import { showRevisionsOf } from './revisionsRequest';

export function registerMessageActions(): () => void {
  return configureChatExtensions({
    renderRowActions: (context) => <MessageActions {...context} />,
    renderEditable: (context, bubble) => (
      <EditableBubble message={context.message} channelId={context.channelId} bubble={bubble} />
    ),
    showRevisions: (context) => showRevisionsOf(context.message.id),
    PinsToggle,
    PinsPanel,
  });
}
