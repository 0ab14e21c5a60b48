import { describe, expect, it } from 'vitest';
import { tokenizeContent, trimLinkMatch, type ContentSegment } from './grammar';
import { ALICE, MODS } from './testFixtures';

const text = (value: string): ContentSegment => ({ kind: 'text', text: value });
const link = (url: string): ContentSegment => ({ kind: 'link', url });
const user = (id: string): ContentSegment => ({
  kind: 'mention',
  mentionType: 'user',
  id,
  text: `<@${id}>`,
});
const roleMention = (id: string): ContentSegment => ({
  kind: 'mention',
  mentionType: 'role',
  id,
  text: `<@&${id}>`,
});
const everyone = (word: string): ContentSegment => ({
  kind: 'broadcast',
  text: word,
  target: 'everyone',
});
const here = (word: string): ContentSegment => ({ kind: 'broadcast', text: word, target: 'here' });

describe('content grammar', () => {
  it.each<[string, string, ContentSegment[]]>([
    ['plain text keeps spaces and line breaks', 'a  b\n\nc ', [text('a  b\n\nc ')]],
    ['user mention', `hi <@${ALICE}>!`, [text('hi '), user(ALICE), text('!')]],
    ['role mention', `<@&${MODS}> ping`, [roleMention(MODS), text(' ping')]],
    [
      'mention id of any hex and hyphen mix',
      '<@abcdefABCDEF-0123456789------------a>',
      [user('abcdefABCDEF-0123456789------------a')],
    ],
    [
      'mention id one character short stays text',
      `<@${ALICE.slice(1)}>`,
      [text(`<@${ALICE.slice(1)}>`)],
    ],
    [
      'mention id with a non-hex letter stays text',
      `<@${ALICE.slice(0, 35)}g>`,
      [text(`<@${ALICE.slice(0, 35)}g>`)],
    ],
    ['adjacent mentions', `<@${ALICE}><@&${MODS}>`, [user(ALICE), roleMention(MODS)]],
    [
      'link in text',
      'see https://example.com/a?b=1 now',
      [text('see '), link('https://example.com/a?b=1'), text(' now')],
    ],
    [
      'trailing full stop is text',
      'go to https://example.com.',
      [text('go to '), link('https://example.com'), text('.')],
    ],
    ['several trailing marks', 'https://x.io/a?!;:,', [link('https://x.io/a'), text('?!;:,')]],
    [
      'unmatched ) and full stop',
      'https://example.com/a).',
      [link('https://example.com/a'), text(').')],
    ],
    [
      'address in parentheses',
      '(https://example.com/a)',
      [text('('), link('https://example.com/a'), text(')')],
    ],
    [
      'balanced ) inside the address stays',
      'https://en.wikipedia.org/wiki/Foo_(bar)',
      [link('https://en.wikipedia.org/wiki/Foo_(bar)')],
    ],
    [
      'punctuation before ) is not trimmed again',
      '(https://a.io/x.)',
      [text('('), link('https://a.io/x.'), text(')')],
    ],
    ['ftp scheme stays text', 'ftp://example.com/file', [text('ftp://example.com/file')]],
    ['scheme in capitals is a link', 'HTTPS://EXAMPLE.COM/A', [link('HTTPS://EXAMPLE.COM/A')]],
    ['a bare scheme stays text', 'http://...', [text('http://...')]],
    ['a link stops at <', 'https://a.io/x<b>', [link('https://a.io/x'), text('<b>')]],
    [
      'javascript: is never a link',
      'javascript:alert(1) https://ok.io',
      [text('javascript:alert(1) '), link('https://ok.io')],
    ],
    [
      'broadcasts keep their case',
      '@everyone and @HeRe',
      [everyone('@everyone'), text(' and '), here('@HeRe')],
    ],
    ['broadcast after a letter is text', 'x@everyone', [text('x@everyone')]],
    ['broadcast after another @ is text', '@@here', [text('@@here')]],
    ['broadcast followed by a letter is text', '@everyones', [text('@everyones')]],
    ['broadcast in parentheses is a pill', '(@here)', [text('('), here('@here'), text(')')]],
    [
      'broadcast word inside a link stays part of it',
      'https://a.io/@everyone',
      [link('https://a.io/@everyone')],
    ],
    ['broadcast right after a mention', `<@${ALICE}>@here`, [user(ALICE), here('@here')]],
    [
      'mixed content',
      `<@${ALICE}> read https://a.io/x), @everyone\nok`,
      [
        user(ALICE),
        text(' read '),
        link('https://a.io/x'),
        text('), '),
        everyone('@everyone'),
        text('\nok'),
      ],
    ],
  ])('%s', (_name, content, expected) => {
    expect(tokenizeContent(content)).toEqual(expected);
  });

  it('with mentions off, tokens stay text while links and broadcasts are found', () => {
    expect(tokenizeContent(`<@${ALICE}> @here https://a.io`, { enableMentions: false })).toEqual([
      text(`<@${ALICE}> `),
      here('@here'),
      text(' '),
      link('https://a.io'),
    ]);
  });

  it('gives the same answer on repeated calls (no pattern state carries over)', () => {
    const content = `<@${ALICE}> https://a.io @here`;
    expect(tokenizeContent(content)).toEqual(tokenizeContent(content));
  });

  it.each([
    ['https://a.io/b).', 'https://a.io/b', ').'],
    ['https://a.io/(b)', 'https://a.io/(b)', ''],
    ['https://a.io/b))', 'https://a.io/b', '))'],
    ['https://a.io/(b)).', 'https://a.io/(b)', ').'],
  ])('trims %s into %s and %s', (match, kept, tail) => {
    expect(trimLinkMatch(match)).toEqual({ link: kept, tail });
  });
});
