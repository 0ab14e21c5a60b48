// The mention being typed just before the caret.
export interface MentionQuery {
  /** What follows the `@`. */
  query: string;
  /** Offset of the `@`. */
  start: number;
  /** The caret. */
  end: number;
}

const QUERY_PATTERN = /(?:^|[\s([{])@([^\s@]*)$/;

export function findMentionQuery(text: string, caret: number | null): MentionQuery | null {
  if (caret === null || caret < 0 || caret > text.length) return null;
  const match = QUERY_PATTERN.exec(text.slice(0, caret));
  if (!match) return null;
  const query = match[1];
  return { query, start: caret - query.length - 1, end: caret };
}
