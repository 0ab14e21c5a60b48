// Which message's edit history is open. The "Edited" marker in the bubble
// asks for it; the message's row draws the dialog.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

interface RevisionsRequestState {
  messageId: string | null;
}

export const revisionsRequest = createStore<RevisionsRequestState>()(() => ({ messageId: null }));

export const useRevisionsRequest = bindHook(revisionsRequest);

export function showRevisionsOf(messageId: string): void {
  revisionsRequest.setState({ messageId });
}

/** Closes the edit history, or only the given message's when an id is passed. */
export function closeRevisions(messageId?: string): void {
  const held = revisionsRequest.getState().messageId;
  if (messageId === undefined || held === messageId) revisionsRequest.setState({ messageId: null });
}
