// Which message's edit box is open. The hover action opens it and the row's
// bubble slot draws it, so the choice lives outside either of them; one
// message is edited at a time.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

interface EditingState {
  editingMessageId: string | null;
}

export const editingStore = createStore<EditingState>()(() => ({ editingMessageId: null }));

export const useEditingStore = bindHook(editingStore);

export function startEditing(messageId: string): void {
  editingStore.setState({ editingMessageId: messageId });
}

/** Closes the edit box, or only the given message's when an id is passed. */
export function stopEditing(messageId?: string): void {
  const { editingMessageId } = editingStore.getState();
  if (messageId === undefined || editingMessageId === messageId) {
    editingStore.setState({ editingMessageId: null });
  }
}

export function useIsEditing(messageId: string): boolean {
  return useEditingStore((state) => state.editingMessageId === messageId);
}
