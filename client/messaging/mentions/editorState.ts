// The text model of a mention-aware text box, as plain functions over a state
// value so every step can be checked without a view.
import { decodeMentions, encodeMentions, type MentionLabelLookup } from '../content/messageText';
import { findMentionQuery, type MentionQuery } from './query';
import { insertMention, reconcileSpans, type MentionSpan } from './spans';
import type { MentionSuggestion } from './suggestions';

export interface MentionEditorState {
  /** The display text: mentions appear as `@` + label. */
  value: string;
  spans: MentionSpan[];
  /** The caret offset, or null before the text box reported one. */
  caret: number | null;
  activeIndex: number;
  /** Escape closed the list; it stays closed until the caret moves or the text changes. */
  dismissed: boolean;
}

export function emptyEditorState(): MentionEditorState {
  return { value: '', spans: [], caret: null, activeIndex: 0, dismissed: false };
}

/** Decodes content into display text with its spans, the caret at the end. */
export function editorStateFromContent(
  content: string,
  labelOf: MentionLabelLookup,
): MentionEditorState {
  const { value, spans } = decodeMentions(content, labelOf);
  return { value, spans, caret: value.length, activeIndex: 0, dismissed: false };
}

/** The text changed to `value` (typed, pasted, cut or set by the view). */
export function changeText(
  state: MentionEditorState,
  value: string,
  caret: number | null,
): MentionEditorState {
  return {
    ...state,
    value,
    spans: reconcileSpans(state.value, value, state.spans),
    caret,
    dismissed: false,
  };
}

export function moveCaret(state: MentionEditorState, caret: number | null): MentionEditorState {
  if (caret === state.caret) return state;
  return { ...state, caret, dismissed: false };
}

export function currentQuery(state: MentionEditorState): MentionQuery | null {
  return findMentionQuery(state.value, state.caret);
}

/** Puts the suggestion in place of the query being typed. */
export function applySuggestionTo(
  state: MentionEditorState,
  item: Pick<MentionSuggestion, 'id' | 'type' | 'label'>,
): MentionEditorState {
  const query = currentQuery(state);
  const caret = state.caret ?? state.value.length;
  const range = query ?? { start: caret, end: caret };
  const next = insertMention(state.value, state.spans, range, item);
  return { ...state, ...next, activeIndex: 0, dismissed: false };
}

export function encodedValue(state: MentionEditorState): string {
  return encodeMentions(state.value, state.spans);
}
