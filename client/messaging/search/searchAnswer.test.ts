import { describe, expect, it } from 'vitest';
import { translate, type Translate } from '../../core/i18n';
import type { Attachment } from '../../core/types';
import { message } from '../content/testFixtures';
import { readSearchAnswer } from './searchAnswer';

const t: Translate = (key, params) => translate('en', key, params);

const A = message({ id: 'a', content: 'first hit' });
const B = message({ id: 'b', content: 'second hit' });
const file: Attachment = {
  id: 'f',
  fileName: 'x.png',
  contentType: 'image/png',
  sizeBytes: 1,
  isImage: true,
  url: 'https://files.example/x.png',
};

/** What a page reads as: [id, excerpt] pairs and the cursor. */
function read(answer: unknown) {
  const page = readSearchAnswer(answer, t);
  return {
    results: page.results.map((result) => [result.message.id, result.excerpt]),
    cursor: page.nextCursor,
  };
}

describe('the shapes of the search answer', () => {
  it.each([
    [
      'the service shape: wrappers and beforeMessageId',
      { messages: [{ message: A, excerpt: '…hit' }, { message: B }], beforeMessageId: 'b' },
      [
        ['a', '…hit'],
        ['b', 'second hit'],
      ],
      'b',
    ],
    [
      'the service shape on its last page',
      { messages: [{ message: A, excerpt: 'x' }], beforeMessageId: null },
      [['a', 'x']],
      null,
    ],
    [
      'a bare list of messages, which has no further page',
      [A, B],
      [
        ['a', 'first hit'],
        ['b', 'second hit'],
      ],
      null,
    ],
    [
      'a bare list ignores a cursor-like field inside it',
      [{ message: A, excerpt: 'x', beforeMessageId: 'zzz' }],
      [['a', 'x']],
      null,
    ],
    [
      '`results` with `nextCursor`',
      { results: [{ message: B, excerpt: 'found' }], nextCursor: 'n1', cursor: 'c1' },
      [['b', 'found']],
      'n1',
    ],
    ['`items` with `cursor` only', { items: [A], cursor: 'c1' }, [['a', 'first hit']], 'c1'],
    [
      '`results` wins over `items`; `beforeMessageId` over `cursor`',
      { results: [A], items: [B], beforeMessageId: 'bm', cursor: 'c1' },
      [['a', 'first hit']],
      'bm',
    ],
    [
      'an object with no list is an empty page, its cursor still read',
      { nextCursor: 'n2' },
      [],
      'n2',
    ],
    [
      'a cursor that is no text is none',
      { items: [A], nextCursor: 42 },
      [['a', 'first hit']],
      null,
    ],
    ['an empty cursor is none', { messages: [A], beforeMessageId: '' }, [['a', 'first hit']], null],
    ['null', null, [], null],
    ['a number', 7, [], null],
    ['text', 'messages', [], null],
  ])('%s', (_name, answer, results, cursor) => {
    expect(read(answer)).toEqual({ results, cursor });
  });

  it('drops elements that hold no message with a text id', () => {
    const answer = {
      messages: [
        { message: { id: 5, content: 'numeric id' } },
        { message: null, excerpt: 'orphan excerpt' },
        { excerpt: 'no message at all' },
        'text',
        null,
        { message: A },
        B,
      ],
    };
    expect(read(answer).results.map(([id]) => id)).toEqual(['a', 'b']);
  });
});

describe('the excerpt of a result', () => {
  const long = (length: number) => 'x'.repeat(length);
  it.each([
    ['the excerpt sent', { message: A, excerpt: '...the hit' }, '...the hit'],
    ['a blank excerpt falls back to the content', { message: A, excerpt: '   ' }, 'first hit'],
    ['an excerpt that is no text falls back', { message: A, excerpt: 3 }, 'first hit'],
    ['content is trimmed', { message: message({ content: '  spaced out \n' }) }, 'spaced out'],
    ['180 characters stay whole', { message: message({ content: long(180) }) }, long(180)],
    [
      '181 characters are cut to 177 and "..."',
      { message: message({ content: long(181) }) },
      `${long(177)}...`,
    ],
    [
      'the cut counts characters, not UTF-16 units',
      { message: message({ content: '😀'.repeat(180) }) },
      '😀'.repeat(180),
    ],
    [
      'no content but attachments',
      { message: message({ content: '', attachments: [file, { ...file, id: 'g' }] }) },
      '2 attachment message',
    ],
    [
      'blank content and no attachments',
      { message: message({ content: '   ' }) },
      'No content available',
    ],
    ['a bare message makes its own excerpt', message({ content: 'bare' }), 'bare'],
  ])('%s', (_name, element, excerpt) => {
    expect(readSearchAnswer([element], t).results[0]?.excerpt).toBe(excerpt);
  });
});
