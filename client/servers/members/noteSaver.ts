// The private note of the popout: saved only when it differs from the last
// saved text, one save at a time (a later request waits for the running one).
import { userApi } from '../../core/api/endpoints/user';
import { getApiErrorText } from '../../core/api/errorText';
import { toast } from '../../core/stores';

export const NOTE_MAX_LENGTH = 512;

export interface NoteApi {
  saveNote: (userId: string, content: string) => Promise<{ content?: string | null }>;
}

export interface NoteSaver {
  /** Saves `text` when it differs from the last saved text; resolves with the text now shown. */
  save: (text: string) => Promise<string>;
  /** The text last confirmed by the service. */
  lastSaved: () => string;
  setLastSaved: (text: string) => void;
}

export function createNoteSaver(userId: string, api: NoteApi = userApi): NoteSaver {
  let saved = '';
  let running: Promise<string> = Promise.resolve('');
  const run = async (text: string): Promise<string> => {
    // The service keeps the trimmed text, so that is what counts as unchanged.
    if (text.trim() === saved) return saved;
    try {
      const answer = await api.saveNote(userId, text.trim());
      saved = typeof answer?.content === 'string' ? answer.content : '';
      return saved;
    } catch (error) {
      toast.error(getApiErrorText(error, 'members.popout.noteSaveFailed'));
      return saved;
    }
  };
  return {
    save: (text) => {
      running = running.then(() => run(text));
      return running;
    },
    lastSaved: () => saved,
    setLastSaved: (text) => {
      saved = text;
    },
  };
}
