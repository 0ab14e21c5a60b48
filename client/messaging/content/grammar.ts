// The message content grammar. Content is plain text in which three kinds of
// token are recognised, in this order: mention tokens, web links, and the
// broadcast words. There is no other markup.

export type MentionType = 'user' | 'role';

export interface TextSegment {
  kind: 'text';
  text: string;
}

export interface MentionSegment {
  kind: 'mention';
  mentionType: MentionType;
  id: string;
  /** The token as written, e.g. `<@&…>`. */
  text: string;
}

export interface LinkSegment {
  kind: 'link';
  /** The address as written (after trimming), which is also the shown text. */
  url: string;
}

export interface BroadcastSegment {
  kind: 'broadcast';
  /** The word as typed, keeping its letter case (`@Everyone`). */
  text: string;
  target: 'everyone' | 'here';
}

export type ContentSegment = TextSegment | MentionSegment | LinkSegment | BroadcastSegment;

// The patterns are global, so each use builds a fresh object: a shared one
// would carry `lastIndex` from one caller to the next.
export const mentionPattern = (): RegExp => /<@(&?)([0-9a-fA-F-]{36})>/g;
export const linkPattern = (): RegExp => /\bhttps?:\/\/[^\s<]+/gi;
export const broadcastPattern = (): RegExp => /(?<![\w@])@(everyone|here)(?!\w)/gi;

const TRAILING_PUNCTUATION = '.,!?;:';

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n += 1;
  return n;
}

/**
 * Splits a raw link match into the address and the tail that belongs to the
 * sentence around it: trailing punctuation first, then closing parentheses
 * that have no partner inside the address. The punctuation check is not
 * repeated after the parentheses, so `(see x.com/a.)` keeps the full stop.
 */
export function trimLinkMatch(match: string): { link: string; tail: string } {
  let end = match.length;
  while (end > 0 && TRAILING_PUNCTUATION.includes(match[end - 1])) end -= 1;
  let link = match.slice(0, end);
  while (link.endsWith(')') && count(link, ')') > count(link, '(')) link = link.slice(0, -1);
  return { link, tail: match.slice(link.length) };
}

/** True for a text that parses as an absolute `http:` or `https:` address. */
export function isWebAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

/** The parsed, normalised form of a web address, or null when it is not one. */
export function normalizedWebAddress(text: string): string | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

function pushText(into: ContentSegment[], text: string): void {
  if (text === '') return;
  const last = into[into.length - 1];
  if (last?.kind === 'text') into[into.length - 1] = { kind: 'text', text: last.text + text };
  else into.push({ kind: 'text', text });
}

function splitBroadcasts(text: string, into: ContentSegment[]): void {
  let cursor = 0;
  for (const match of text.matchAll(broadcastPattern())) {
    const start = match.index;
    pushText(into, text.slice(cursor, start));
    const target = match[1].toLowerCase() === 'everyone' ? 'everyone' : 'here';
    into.push({ kind: 'broadcast', text: match[0], target });
    cursor = start + match[0].length;
  }
  pushText(into, text.slice(cursor));
}

function splitLinks(text: string, into: ContentSegment[]): void {
  let cursor = 0;
  for (const match of text.matchAll(linkPattern())) {
    const start = match.index;
    const { link, tail } = trimLinkMatch(match[0]);
    if (!isWebAddress(link)) continue; // the whole match stays text
    splitBroadcasts(text.slice(cursor, start), into);
    into.push({ kind: 'link', url: link });
    pushText(into, tail);
    cursor = start + match[0].length;
  }
  splitBroadcasts(text.slice(cursor), into);
}

export interface TokenizeOptions {
  /** When off, mention tokens stay text as typed; links and broadcasts are still found. */
  enableMentions?: boolean;
}

/** Reads content into typed segments; adjacent text is merged into one segment. */
export function tokenizeContent(content: string, options: TokenizeOptions = {}): ContentSegment[] {
  const segments: ContentSegment[] = [];
  if (options.enableMentions === false) {
    splitLinks(content, segments);
    return segments;
  }
  let cursor = 0;
  for (const match of content.matchAll(mentionPattern())) {
    const start = match.index;
    splitLinks(content.slice(cursor, start), segments);
    segments.push({
      kind: 'mention',
      mentionType: match[1] === '&' ? 'role' : 'user',
      id: match[2],
      text: match[0],
    });
    cursor = start + match[0].length;
  }
  splitLinks(content.slice(cursor), segments);
  return segments;
}

/** The token that stands for a mention in content. */
export function encodeMentionToken(type: MentionType, id: string): string {
  return type === 'role' ? `<@&${id}>` : `<@${id}>`;
}
