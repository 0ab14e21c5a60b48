// Mention spans in the editor's display text, and how they follow edits.
import type { DecodedMentionSpan } from '../content/messageText';

export type MentionSpan = DecodedMentionSpan;

/** The region of `before` that an edit to `after` replaced: [start, end) in `before`. */
export function changedRegion(before: string, after: string): { start: number; end: number } {
  const limit = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < limit && before[prefix] === after[prefix]) prefix += 1;
  let suffix = 0;
  while (
    suffix < before.length - prefix &&
    suffix < after.length - prefix &&
    before[before.length - 1 - suffix] === after[after.length - 1 - suffix]
  ) {
    suffix += 1;
  }
  return { start: prefix, end: before.length - suffix };
}

/**
 * Keeps spans in step with a change of the text. Spans wholly before the
 * changed region stay, spans wholly after it move by the change in length, and
 * a span the change touches is dropped so its characters become plain text.
 */
export function reconcileSpans(
  before: string,
  after: string,
  spans: readonly MentionSpan[],
): MentionSpan[] {
  if (before === after) return [...spans];
  const region = changedRegion(before, after);
  const delta = after.length - before.length;
  const kept: MentionSpan[] = [];
  for (const span of spans) {
    if (span.end <= region.start) kept.push(span);
    else if (span.start >= region.end)
      kept.push({ ...span, start: span.start + delta, end: span.end + delta });
  }
  return kept;
}

/**
 * Replaces [start, end) of the text by `@label ` and records the new span;
 * spans overlapping the range are dropped and later ones shifted.
 */
export function insertMention(
  value: string,
  spans: readonly MentionSpan[],
  range: { start: number; end: number },
  mention: Pick<MentionSpan, 'id' | 'type' | 'label'>,
): { value: string; spans: MentionSpan[]; caret: number } {
  const shown = `@${mention.label}`;
  const inserted = `${shown} `;
  const delta = inserted.length - (range.end - range.start);
  const next: MentionSpan[] = [];
  for (const span of spans) {
    if (span.end <= range.start) next.push(span);
    else if (span.start >= range.end)
      next.push({ ...span, start: span.start + delta, end: span.end + delta });
  }
  next.push({ ...mention, start: range.start, end: range.start + shown.length });
  next.sort((a, b) => a.start - b.start);
  return {
    value: value.slice(0, range.start) + inserted + value.slice(range.end),
    spans: next,
    caret: range.start + inserted.length,
  };
}
