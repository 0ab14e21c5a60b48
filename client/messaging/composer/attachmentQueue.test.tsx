import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { toastStore } from '../../core/stores';
import { contentTypeOf, MAX_FILE_BYTES, selectFiles } from './attachmentQueue';
import { useAttachmentQueue } from './useAttachmentQueue';

const file = (name: string, size: number, type = '') => ({ name, size, type });
const realFile = (name: string, bytes = 3, type = 'text/plain') =>
  new File(['x'.repeat(bytes)], name, { type });

const toasts = () => toastStore.getState().toasts.map((toast) => [toast.type, toast.message]);

beforeEach(() => toastStore.setState({ toasts: [] }));
afterEach(cleanup);

describe('taking files in', () => {
  it.each([
    ['exactly 25 MiB is accepted', file('a.bin', MAX_FILE_BYTES), 1],
    ['one byte more is refused', file('a.bin', MAX_FILE_BYTES + 1), 0],
    ['an empty file is refused', file('a.bin', 0), 0],
    ['a blank name is refused', file('   ', 10), 0],
    ['one byte is accepted', file('a', 1), 1],
  ])('%s', (_name, candidate, accepted) => {
    expect(selectFiles(0, [candidate]).accepted).toHaveLength(accepted);
  });

  it('fills the room left and counts the rest as refused', () => {
    const seven = Array.from({ length: 7 }, (_, i) => file(`f${i}`, 10));
    const { accepted, rejected } = selectFiles(0, seven);
    expect(accepted.map((f) => f.name)).toEqual(['f0', 'f1', 'f2', 'f3', 'f4']);
    expect(rejected).toBe(2);
    expect(selectFiles(4, [file('bad', 0), file('ok', 1), file('late', 1)])).toEqual({
      accepted: [file('ok', 1)],
      rejected: 2,
    });
    expect(selectFiles(6, [file('x', 1)]).rejected).toBe(1);
  });

  it('queues the first five of seven files and shows one toast naming two', () => {
    const { result } = renderHook(() => useAttachmentQueue());
    act(() => result.current.addFiles(Array.from({ length: 7 }, (_, i) => realFile(`f${i}.txt`))));
    expect(result.current.items.map((item) => item.file.name)).toEqual([
      'f0.txt',
      'f1.txt',
      'f2.txt',
      'f3.txt',
      'f4.txt',
    ]);
    expect(result.current.items.every((item) => item.status === 'pending')).toBe(true);
    expect(result.current.isFull).toBe(true);
    expect(toasts()).toEqual([['error', '2 dosya eklenemedi. Dosya başına sınır 25 MB.']]);
  });

  it('uses the single-file wording and keeps the accepted files of the batch', () => {
    const { result } = renderHook(() => useAttachmentQueue());
    act(() => result.current.addFiles([realFile('ok.txt'), new File([], 'empty.txt')]));
    expect(result.current.items).toHaveLength(1);
    expect(toasts()).toEqual([['error', 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.']]);
  });

  it('sees its own additions within one event', () => {
    const { result } = renderHook(() => useAttachmentQueue());
    act(() => {
      result.current.addFiles([realFile('a'), realFile('b'), realFile('c')]);
      result.current.addFiles([realFile('d'), realFile('e'), realFile('f')]);
    });
    expect(result.current.items).toHaveLength(5);
    expect(toasts()).toEqual([['error', 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.']]);
  });
});

describe('content type', () => {
  it.each([
    ['photo.JPG', '', 'image/jpeg'],
    ['photo.jpeg', '', 'image/jpeg'],
    ['a.png', '', 'image/png'],
    ['a.webp', '', 'image/webp'],
    ['a.gif', '', 'image/gif'],
    ['doc.PDF', '', 'application/pdf'],
    ['archive.tar.gz', '', 'application/octet-stream'],
    ['noext', '', 'application/octet-stream'],
    ['voice.webm', 'audio/webm', 'audio/webm'],
  ])('%s (%s) → %s', (name, type, expected) => {
    expect(contentTypeOf({ name, type })).toBe(expected);
  });
});
