import { describe, expect, test, vi } from 'vitest';
import { createProfileNote, type NoteApi } from './profileNote';

/** An API whose saves wait until released, recording what was sent. */
function slowApi() {
  const sent: string[] = [];
  const pending: Array<() => void> = [];
  const api: NoteApi = {
    saveNote: vi.fn((_userId: string, content: string) => {
      sent.push(content);
      return new Promise<{ content: string }>((resolve) => {
        pending.push(() => resolve({ content }));
      });
    }),
  };
  const releaseAll = async () => {
    while (pending.length > 0) {
      pending.shift()?.();
      await Promise.resolve();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  return { api, sent, releaseAll };
}

describe('the profile note', () => {
  test('blur and close right after typing save it once', async () => {
    const { api, sent, releaseAll } = slowApi();
    const note = createProfileNote('u1', api);
    note.load('old');
    note.edit('  new note ');
    const onBlur = note.save();
    const onClose = note.save();
    await releaseAll();
    await Promise.all([onBlur, onClose]);
    expect(sent).toEqual(['new note']);
    expect(note.getState()).toMatchObject({ edited: 'new note', saved: 'new note', saving: false });
  });

  test('an unchanged note sends nothing', async () => {
    const { api, sent } = slowApi();
    const note = createProfileNote('u1', api);
    note.load('same');
    await note.save();
    expect(sent).toEqual([]);
  });

  test('text typed during a save is saved after it, not lost', async () => {
    const { api, sent, releaseAll } = slowApi();
    const note = createProfileNote('u1', api);
    const first = note.save();
    note.edit('a');
    const second = note.save();
    note.edit('ab');
    const third = note.save();
    await releaseAll();
    await Promise.all([first, second, third]);
    expect(sent).toEqual(['a', 'ab']);
    expect(note.getState().saved).toBe('ab');
  });

  test('a failed save puts the saved text back', async () => {
    const api: NoteApi = { saveNote: () => Promise.reject(new Error('down')) };
    const note = createProfileNote('u1', api);
    note.load('kept');
    note.edit('lost');
    await expect(note.save()).rejects.toThrow('down');
    expect(note.getState()).toMatchObject({ edited: 'kept', saved: 'kept', saving: false });
  });
});
