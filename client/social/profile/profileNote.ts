// The private note of the profile modal: saved when the text area loses the
// focus and before the modal closes, never twice for the same text. A save
// asked for while one runs waits for it and then sends only what is still
// unsaved, so an edit made meanwhile is not lost.
import { userApi } from '../../core/api/endpoints/user';

export const NOTE_MAX_LENGTH = 512;

export interface NoteApi {
  saveNote: (userId: string, content: string) => Promise<{ content?: string | null } | undefined>;
}

export interface NoteState {
  /** The text in the text area. */
  edited: string;
  /** The text the service last confirmed. */
  saved: string;
  saving: boolean;
}

export interface ProfileNote {
  getState: () => NoteState;
  subscribe: (listener: () => void) => () => void;
  /** The note as loaded: both the edited and the saved text. */
  load: (content: string) => void;
  edit: (text: string) => void;
  /**
   * Saves the edited text unless it equals the saved one. On failure the saved
   * text is put back and the promise rejects.
   */
  save: () => Promise<void>;
}

export function createProfileNote(userId: string, api: NoteApi = userApi): ProfileNote {
  let state: NoteState = { edited: '', saved: '', saving: false };
  const listeners = new Set<() => void>();
  let running: Promise<void> | null = null;

  const apply = (next: Partial<NoteState>) => {
    state = { ...state, ...next };
    for (const listener of listeners) listener();
  };

  const send = async (): Promise<void> => {
    const { edited } = state;
    apply({ saving: true });
    try {
      const answer = await api.saveNote(userId, edited.trim());
      const content = typeof answer?.content === 'string' ? answer.content : '';
      // Text typed while the save ran stays in the text area.
      apply(state.edited === edited ? { edited: content, saved: content } : { saved: content });
    } catch (error) {
      apply({ edited: state.saved });
      throw error;
    } finally {
      apply({ saving: false });
    }
  };

  const save = async (): Promise<void> => {
    while (running) {
      await running.catch(() => undefined);
    }
    if (state.edited === state.saved) return;
    const current = send().finally(() => {
      if (running === current) running = null;
    });
    running = current;
    await current;
  };

  return {
    getState: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    load: (content) => apply({ edited: content, saved: content }),
    edit: (text) => apply({ edited: text }),
    save,
  };
}
