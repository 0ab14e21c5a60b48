import { describe, expect, it } from 'vitest';
import { mergeCaughtUp, replaceWithFetched, type FetchedWindow } from './timeline';

interface Msg {
  id: string;
  createdAt: string;
  content: string;
}

/** One message per minute of a fixed hour; the id names it. */
function msg(id: string, minute: number, content = `text ${id}`): Msg {
  return { id, createdAt: `2024-05-01T10:${String(minute).padStart(2, '0')}:00Z`, content };
}

// A channel's history, one message a minute: a0 at 10:00 ... i8 at 10:08.
const [a, b, c, d, e, f, g, h, i] = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'].map((id, n) =>
  msg(id, n),
) as [Msg, Msg, Msg, Msg, Msg, Msg, Msg, Msg, Msg];

function fetchedOf(messages: Msg[], hasMore: boolean): FetchedWindow<Msg> {
  return { messages, hasMore, oldestId: messages[0]?.id ?? null };
}

const ids = (list: readonly Msg[]) => list.map((message) => message.id).join(' ');

describe('merging what was missed into a held timeline', () => {
  const cEdited = { ...c, content: 'edited while away' };
  const bFromHub = { ...b, content: 'edited live during the fetch' };

  it.each([
    {
      name: 'messages missed while away follow the held ones, each once',
      before: [a, b, c],
      now: [a, b, c],
      fetched: fetchedOf([b, c, d, e, f], true),
      expected: 'a b c d e f',
      keepsPaging: true,
    },
    {
      name: 'a message deleted while away is dropped, one edited is replaced',
      before: [a, b, c, d],
      now: [a, b, c, d],
      fetched: fetchedOf([b, cEdited, e], true),
      expected: 'a b c e',
      keepsPaging: true,
    },
    {
      name: 'a message the hub delivered after the fetch was answered stays last',
      before: [a, b, c],
      now: [a, b, c, g],
      fetched: fetchedOf([b, c, d, e], true),
      expected: 'a b c d e g',
      keepsPaging: true,
    },
    {
      name: 'a message both delivered by the hub and fetched appears once, in place',
      before: [a, b, c],
      now: [a, b, c, e],
      fetched: fetchedOf([c, d, e, f], true),
      expected: 'a b c d e f',
      keepsPaging: true,
    },
    {
      name: 'a deletion delivered by the hub during the fetch is not undone',
      before: [a, b, c],
      now: [a, c],
      fetched: fetchedOf([b, c, d], true),
      expected: 'a c d',
      keepsPaging: true,
    },
    {
      name: 'the window reaching past the oldest held message takes over the paging',
      before: [c, d],
      now: [c, d],
      fetched: fetchedOf([a, b, c, d, e], false),
      expected: 'a b c d e',
      keepsPaging: false,
    },
    {
      name: 'with nothing held the fetched window is taken as it is',
      before: [],
      now: [],
      fetched: fetchedOf([g, h, i], true),
      expected: 'g h i',
      keepsPaging: false,
    },
    {
      name: 'no common message but the whole history fetched: the held ones were deleted',
      before: [a, b],
      now: [a, b],
      fetched: fetchedOf([e, f], false),
      expected: 'e f',
      keepsPaging: false,
    },
    {
      name: 'a held message older than the window is kept although stamped later than its start',
      // Sent at the same moment as c, d was stored first: the service's order wins over stamps.
      before: [a, d, c],
      now: [a, d, c],
      fetched: fetchedOf([c, e, f], true),
      expected: 'a d c e f',
      keepsPaging: true,
    },
  ])('$name', ({ before, now, fetched, expected, keepsPaging }) => {
    const merged = mergeCaughtUp(before, now, fetched);
    expect(merged).not.toBeNull();
    expect(ids(merged!.messages)).toBe(expected);
    if (keepsPaging) expect(merged!.paging).toBeNull();
    else
      expect(merged!.paging).toEqual({
        hasMore: fetched.hasMore,
        oldestId: fetched.messages[0]?.id ?? null,
      });
  });

  it('takes the fetched version of a message edited while away', () => {
    const merged = mergeCaughtUp([a, b, c], [a, b, c], fetchedOf([b, cEdited, d], true));
    expect(merged!.messages[2]).toBe(cEdited);
  });

  it('keeps an edit the hub delivered while the fetch ran over the older fetched copy', () => {
    const merged = mergeCaughtUp([a, b, c], [a, bFromHub, c], fetchedOf([b, c, d], true));
    expect(merged!.messages[1]).toBe(bFromHub);
    expect(ids(merged!.messages)).toBe('a b c d');
  });

  it('reports a gap when the fetched window does not reach the held messages', () => {
    expect(mergeCaughtUp([a, b], [a, b], fetchedOf([g, h, i], true))).toBeNull();
  });

  it('leaves the held records shared when nothing was missed', () => {
    const held = [a, b, c];
    const merged = mergeCaughtUp(held, held, fetchedOf([{ ...b }, { ...c }], true))!;
    expect(ids(merged.messages)).toBe('a b c');
    expect(merged.messages[0]).toBe(a);
  });
});

describe('replacing a held window that a gap separates from the newest messages', () => {
  it('shows only the fetched window and what the hub delivered meanwhile', () => {
    const replaced = replaceWithFetched([a, b], [a, b, i], fetchedOf([f, g, h], true));
    expect(ids(replaced.messages)).toBe('f g h i');
    expect(replaced.paging).toEqual({ hasMore: true, oldestId: 'f' });
  });

  it('drops a hub delivery that the window already holds', () => {
    const replaced = replaceWithFetched([a], [a, h], fetchedOf([f, g, h], false));
    expect(ids(replaced.messages)).toBe('f g h');
    expect(replaced.paging).toEqual({ hasMore: false, oldestId: 'f' });
  });
});
