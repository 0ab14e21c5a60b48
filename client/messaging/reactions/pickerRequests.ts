// Which message's reaction picker is open. The row's hover action and the
// reaction bar under the message both open it, so the request lives outside
// either of them.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

interface PickerRequestState {
  openForMessageId: string | null;
}

export const reactionPickerRequests = createStore<PickerRequestState>()(() => ({
  openForMessageId: null,
}));

export const useReactionPickerRequest = bindHook(reactionPickerRequests);

export function openReactionPicker(messageId: string): void {
  reactionPickerRequests.setState({ openForMessageId: messageId });
}

/** Closes the picker, or only the given message's when an id is passed. */
export function closeReactionPicker(messageId?: string): void {
  const { openForMessageId } = reactionPickerRequests.getState();
  if (messageId === undefined || openForMessageId === messageId) {
    reactionPickerRequests.setState({ openForMessageId: null });
  }
}
