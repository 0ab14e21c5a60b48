import { describe, expect, it } from 'vitest';
import { t } from '../../core/i18n';
import { formatFileSize } from './formatFileSize';
import {
  decodeMentions,
  encodeMentions,
  isMediaEmbed,
  mediaFileName,
  messageSummary,
  replyExcerpt,
} from './messageText';
import { memberColor } from './mentionDirectory';
import { ADMINS, ALICE, MODS, attachment, member, message, role } from './testFixtures';

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5.25 * 1048576, '5.3 MB'],
    [Number.NaN, '0 B'],
    [-5, '0 B'],
  ])('%s bytes read %s', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});

const labels = (type: 'user' | 'role', id: string) =>
  type === 'role' ? `role-${id.slice(0, 2)}` : `user-${id.slice(0, 2)}`;

describe('decoding and encoding mention tokens', () => {
  it('decodes tokens into labels with spans and encodes them back', () => {
    const content = `hi <@${ALICE}> and <@&${MODS}>!`;
    const decoded = decodeMentions(content, labels);
    expect(decoded.value).toBe('hi @user-11 and @role-aa!');
    expect(decoded.spans).toEqual([
      { id: ALICE, type: 'user', label: 'user-11', start: 3, end: 11 },
      { id: MODS, type: 'role', label: 'role-aa', start: 16, end: 24 },
    ]);
    expect(encodeMentions(decoded.value, decoded.spans)).toBe(content);
  });

  it('skips spans that overlap an earlier one or run past the text', () => {
    const spans = [
      { id: MODS, type: 'role' as const, start: 2, end: 6 },
      { id: ALICE, type: 'user' as const, start: 0, end: 3 },
      { id: ADMINS, type: 'role' as const, start: 8, end: 40 },
    ];
    expect(encodeMentions('@Al @Mo text', spans)).toBe(`<@${ALICE}> @Mo text`);
  });
});

describe('member colour', () => {
  const roles = [
    role('r-low', { colorHex: '#111111', position: 1 }),
    role('r-none', { colorHex: null, position: 9 }),
    role('r-default', { colorHex: '#999999', position: 20, isSystemDefault: true }),
    role('r-b', { name: 'Beta', colorHex: '#bbbbbb', position: 5 }),
    role('r-a', { name: 'alpha', colorHex: '#aaaaaa', position: 5 }),
  ];
  it.each([
    ['the highest coloured role wins', ['r-low', 'r-b'], '#bbbbbb'],
    [
      'roles without colour and the default role are passed over',
      ['r-low', 'r-none', 'r-default'],
      '#111111',
    ],
    ['equal positions go to the name that sorts first', ['r-b', 'r-a'], '#aaaaaa'],
    ['no coloured role, no colour', ['r-none'], null],
  ])('%s', (_name, roleIds, expected) => {
    expect(memberColor(member('u', { roleIds }), roles, 'en')).toBe(expected);
  });
});

describe('reply excerpt', () => {
  it('decodes, collapses white space and cuts to 72 characters', () => {
    expect(replyExcerpt(`  <@${ALICE}>\n\n  said   hi  `, labels)).toBe('@user-11 said hi');
    expect(replyExcerpt('x'.repeat(100), labels)).toBe('x'.repeat(72));
  });
});

describe('one-line summary', () => {
  const gif = { url: 'https://g.io/1', siteName: 'KLIPY', imageUrl: 'https://g.io/1.gif' };
  it.each([
    [
      'a previewed GIF shows its title',
      message({ content: 'https://g.io/1', linkPreview: { ...gif, title: ' Cat ' } }),
      'Cat',
    ],
    ['a GIF without title', message({ content: ' https://g.io/1 ', linkPreview: gif }), 'GIF'],
    [
      'a link preview title',
      message({ content: 'https://a.io', linkPreview: { url: 'https://a.io', title: 'Page' } }),
      'Page',
    ],
    [
      'else its site name',
      message({
        content: 'https://a.io',
        linkPreview: { url: 'https://a.io', siteName: ' Site ' },
      }),
      'Site',
    ],
    [
      'else "Link"',
      message({ content: 'https://a.io', linkPreview: { url: 'https://a.io' } }),
      'Link',
    ],
    [
      'content of exactly 160 characters is whole',
      message({ content: 'a'.repeat(160) }),
      'a'.repeat(160),
    ],
    [
      'longer content is cut to 157 and ...',
      message({ content: 'b'.repeat(161) }),
      `${'b'.repeat(157)}...`,
    ],
    ['tokens are not decoded', message({ content: `<@${ALICE}>` }), `<@${ALICE}>`],
    [
      'attachments only',
      message({ attachments: [attachment('a'), attachment('b')] }),
      '2 attachment message',
    ],
    ['nothing at all', message({ content: '   ' }), 'No content available'],
  ])('%s', (_name, msg, expected) => {
    expect(messageSummary(msg, t)).toBe(expected);
  });
});

describe('media embeds', () => {
  it.each([
    [
      'provider GIF',
      { url: 'https://a.io/p', siteName: 'KLIPY', imageUrl: 'https://c.io/1.gif' },
      true,
    ],
    [
      'link straight to its image',
      { url: 'https://a.io/x.png', imageUrl: 'https://a.io/x.png' },
      true,
    ],
    ['ordinary page with image', { url: 'https://a.io/p', imageUrl: 'https://a.io/x.png' }, false],
    ['provider without image', { url: 'https://a.io/p', siteName: 'KLIPY' }, false],
  ])('%s → %s', (_name, preview, expected) => {
    expect(isMediaEmbed(preview)).toBe(expected);
  });

  it.each([
    ['https://c.io/media/cat.gif?x=1', 'Cat', 'cat.gif'],
    ['https://c.io/media/abc', 'Funny cat: GIF!', 'Funny_cat_GIF_.png'],
    ['https://c.io/media/abc?f=.webp', null, 'media.webp'],
    ['https://c.io/v/ANIM.GIF', null, 'ANIM.GIF'],
    ['https://c.io/v/anim', null, 'media.png'],
    ['https://c.io/v/a%2F..%2Fb.png', null, 'a_.._b.png'],
  ])('%s saves as %s', (address, title, expected) => {
    expect(mediaFileName(address, title)).toBe(expected);
  });
});
