// Texts derived from a message: decoded content, the reply excerpt, the
// one-line summary, and what a link preview is drawn as.
import type { Translate } from '../../core/i18n';
import type { LinkPreview, MessageBase } from '../../core/types';
import { encodeMentionToken, mentionPattern, type MentionType } from './grammar';

/** The site name of the GIF provider's previews. */
export const GIF_PROVIDER_SITE = 'KLIPY';

export interface DecodedMentionSpan {
  id: string;
  type: MentionType;
  label: string;
  /** Offset of the `@` in the display text. */
  start: number;
  /** End of the `@` + label, exclusive. */
  end: number;
}

export type MentionLabelLookup = (type: MentionType, id: string) => string;

/** Replaces each mention token by `@` + label and records where each one landed. */
export function decodeMentions(
  content: string,
  labelOf: MentionLabelLookup,
): { value: string; spans: DecodedMentionSpan[] } {
  let value = '';
  let cursor = 0;
  const spans: DecodedMentionSpan[] = [];
  for (const match of content.matchAll(mentionPattern())) {
    value += content.slice(cursor, match.index);
    const type: MentionType = match[1] === '&' ? 'role' : 'user';
    const id = match[2];
    const label = labelOf(type, id);
    const start = value.length;
    value += `@${label}`;
    spans.push({ id, type, label, start, end: value.length });
    cursor = match.index + match[0].length;
  }
  value += content.slice(cursor);
  return { value, spans };
}

/**
 * Puts each span's token in place of its characters. Spans are taken in order
 * of `start`; one that overlaps the previous kept span or runs past the text is
 * left as plain text.
 */
export function encodeMentions(
  value: string,
  spans: readonly Pick<DecodedMentionSpan, 'id' | 'type' | 'start' | 'end'>[],
): string {
  const ordered = [...spans].sort((a, b) => a.start - b.start);
  let out = '';
  let cursor = 0;
  for (const span of ordered) {
    if (span.start < cursor || span.end > value.length || span.start < 0 || span.end < span.start)
      continue;
    out += value.slice(cursor, span.start) + encodeMentionToken(span.type, span.id);
    cursor = span.end;
  }
  return out + value.slice(cursor);
}

/** The first `limit` characters (whole code points, so no emoji is split). */
export function cutText(text: string, limit: number): string {
  const chars = Array.from(text);
  return chars.length <= limit ? text : chars.slice(0, limit).join('');
}

export function collapseWhiteSpace(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

export const REPLY_EXCERPT_LENGTH = 72;

/** The excerpt of a replied message: decoded, on one line, at most 72 characters. */
export function replyExcerpt(content: string, labelOf: MentionLabelLookup): string {
  return cutText(collapseWhiteSpace(decodeMentions(content, labelOf).value), REPLY_EXCERPT_LENGTH);
}

/** A preview that is shown as a picture rather than a card. */
export function isMediaEmbed(preview: LinkPreview): boolean {
  if (!preview.imageUrl) return false;
  return preview.siteName === GIF_PROVIDER_SITE || preview.url === preview.imageUrl;
}

/** Whether the message is just the previewed address, so only the preview shows. */
export function isOnlyPreviewedLink(
  message: Pick<MessageBase, 'content' | 'linkPreview'>,
): boolean {
  return !!message.linkPreview && message.content.trim() === message.linkPreview.url;
}

function lastPathSegment(address: string): string {
  let path: string;
  try {
    path = new URL(address).pathname;
  } catch {
    path = address.split(/[?#]/)[0] ?? '';
  }
  const raw = path.slice(path.lastIndexOf('/') + 1);
  let segment: string;
  try {
    segment = decodeURIComponent(raw);
  } catch {
    segment = raw;
  }
  // A decoded segment may hold separators; the name must stay one file name.
  segment = segment.replace(/[\\/]/g, '_');
  return segment === '.' || segment === '..' ? '' : segment;
}

/** The file name under which a picture address is saved. */
export function mediaFileName(address: string, title?: string | null): string {
  const last = lastPathSegment(address);
  if (last.includes('.')) return last;
  const base = (title?.trim() || 'media').replace(/[^a-zA-Z0-9._-]+/g, '_');
  const lower = address.toLowerCase();
  const extension = lower.endsWith('.gif') ? '.gif' : lower.endsWith('.webp') ? '.webp' : '.png';
  return base + extension;
}

export const SUMMARY_LIMIT = 160;
export const SUMMARY_CUT = 157;

/** A message in one line (pins panel). Tokens are not decoded here. */
export function messageSummary(
  message: Pick<MessageBase, 'content' | 'linkPreview' | 'attachments'>,
  t: Translate,
): string {
  const content = message.content.trim();
  const preview = message.linkPreview;
  if (preview && content === preview.url) {
    const title = preview.title?.trim();
    if (preview.siteName === GIF_PROVIDER_SITE) return title || t('chat.gif.shortLabel');
    return title || preview.siteName?.trim() || t('chat.linkLabel');
  }
  if (content !== '') {
    return Array.from(content).length > SUMMARY_LIMIT
      ? `${cutText(content, SUMMARY_CUT)}...`
      : content;
  }
  if (message.attachments.length > 0) {
    return t('chat.attachmentCount', { count: message.attachments.length });
  }
  return t('chat.contentUnavailable');
}
