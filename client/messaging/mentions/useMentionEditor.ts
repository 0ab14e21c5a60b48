// The mention editor behind the composer and the edit box: it keeps the
// display text, the mention spans and the suggestion list for a view that owns
// a text box.
import {
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type KeyboardEvent,
  type RefObject,
  type SyntheticEvent,
} from 'react';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import {
  resolveMention,
  useMentionDirectory,
  type MentionDirectory,
} from '../content/mentionDirectory';
import type { MentionLabelLookup } from '../content/messageText';
import {
  applySuggestionTo,
  changeText,
  currentQuery,
  editorStateFromContent,
  emptyEditorState,
  encodedValue,
  moveCaret,
  type MentionEditorState,
} from './editorState';
import type { MentionSpan } from './spans';
import {
  buildMentionSuggestions,
  type MentionSuggestion,
  type MentionSuggestionSection,
} from './suggestions';

type TextBox = HTMLTextAreaElement | HTMLInputElement;

export interface MentionKeyActions {
  /** Enter without Shift while no suggestions show. */
  onSubmit?: () => void;
  /** Escape. */
  onCancel?: () => void;
}

export interface MentionEditorOptions {
  /** Members and roles to mention; the active server's by default. */
  directory?: MentionDirectory;
  /** The signed-in user, never suggested; read from the session by default. */
  currentUserId?: string | null;
  /** Content (with tokens) to start from. */
  initialContent?: string;
}

export interface MentionEditor {
  value: string;
  spans: readonly MentionSpan[];
  caret: number | null;
  sections: MentionSuggestionSection[];
  /** All items of all sections, in order; the active index points into it. */
  suggestions: MentionSuggestion[];
  isOpen: boolean;
  activeIndex: number;
  /** The display text with each mention turned back into its token. */
  encodedValue: string;
  handleChange: (event: ChangeEvent<TextBox>) => void;
  handleSelect: (event: SyntheticEvent<TextBox>) => void;
  /** Returns true when the key was used (the view should then ignore it). */
  handleKeyDown: (event: KeyboardEvent<TextBox>, actions?: MentionKeyActions) => boolean;
  applySuggestion: (item: MentionSuggestion) => void;
  /** Starts over from content, decoding its tokens. */
  reset: (content?: string) => void;
  /** Sets the display text and caret directly; spans follow the change. */
  setValue: (value: string, caret?: number | null) => void;
  setActiveIndex: (index: number) => void;
}

const nextFrame = (run: () => void) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
  else setTimeout(run, 0);
};

/**
 * `inputRef` is the text box: it gets the caret after code changes the text
 * and is focused after a suggestion is applied.
 */
export function useMentionEditor(
  inputRef: RefObject<TextBox | null> | null,
  options: MentionEditorOptions = {},
): MentionEditor {
  const { directory: givenDirectory, currentUserId: givenUserId, initialContent } = options;
  const { t, locale } = useI18n();
  const activeDirectory = useMentionDirectory();
  const directory = givenDirectory ?? activeDirectory;
  const sessionUserId = useAuthStore((state) => state.user?.id ?? null);
  const currentUserId = givenUserId === undefined ? sessionUserId : givenUserId;

  const labelOf = useMemo<MentionLabelLookup>(() => {
    const fallbacks = { user: t('mentions.labelFallback'), role: t('mentions.roleFallback') };
    return (type, id) => resolveMention(directory, type, id, fallbacks, locale).label;
  }, [directory, t, locale]);

  const [state, setState] = useState<MentionEditorState>(() =>
    initialContent ? editorStateFromContent(initialContent, labelOf) : emptyEditorState(),
  );
  // A caret set by code rather than by the user, put into the text box after render.
  const pendingCaret = useRef<number | null>(null);

  const queryText = currentQuery(state)?.query ?? null;
  const sections = useMemo(
    () =>
      queryText === null
        ? []
        : buildMentionSuggestions(
            queryText,
            { members: directory.members, roles: directory.roles, currentUserId },
            t,
            locale,
          ),
    [queryText, directory, currentUserId, t, locale],
  );
  const suggestions = useMemo(() => sections.flatMap((section) => section.items), [sections]);
  const isOpen = !state.dismissed && suggestions.length > 0;

  // A shorter list pulls the active item onto its last entry; an empty one back to 0.
  const clamped =
    suggestions.length === 0 ? 0 : Math.min(state.activeIndex, suggestions.length - 1);
  if (clamped !== state.activeIndex) setState({ ...state, activeIndex: clamped });

  useLayoutEffect(() => {
    const caret = pendingCaret.current;
    const box = inputRef?.current;
    if (caret === null || !box) return;
    pendingCaret.current = null;
    if (box.value === state.value) box.setSelectionRange(caret, caret);
  }, [state.value, state.caret, inputRef]);

  const handleChange = useCallback((event: ChangeEvent<TextBox>) => {
    const box = event.target;
    setState((held) => changeText(held, box.value, box.selectionStart));
  }, []);

  const handleSelect = useCallback((event: SyntheticEvent<TextBox>) => {
    const box = event.currentTarget;
    setState((held) => moveCaret(held, box.selectionStart));
  }, []);

  const applySuggestion = (item: MentionSuggestion) => {
    const next = applySuggestionTo(state, item);
    pendingCaret.current = next.caret;
    setState(next);
    nextFrame(() => {
      const box = inputRef?.current;
      if (!box) return;
      box.focus();
      if (next.caret !== null && box.value === next.value)
        box.setSelectionRange(next.caret, next.caret);
    });
  };

  const handleKeyDown = (event: KeyboardEvent<TextBox>, actions: MentionKeyActions = {}) => {
    if (event.nativeEvent.isComposing) return false;
    if (isOpen) {
      const count = suggestions.length;
      switch (event.key) {
        case 'ArrowDown':
          event.preventDefault();
          setState((held) => ({ ...held, activeIndex: (clamped + 1) % count }));
          return true;
        case 'ArrowUp':
          event.preventDefault();
          setState((held) => ({ ...held, activeIndex: (clamped - 1 + count) % count }));
          return true;
        case 'Enter':
        case 'Tab':
          event.preventDefault();
          applySuggestion(suggestions[clamped]);
          return true;
        case 'Escape':
          event.preventDefault();
          setState((held) => ({ ...held, dismissed: true }));
          actions.onCancel?.();
          return true;
        default:
          return false;
      }
    }
    if (event.key === 'Enter' && !event.shiftKey && actions.onSubmit) {
      event.preventDefault();
      actions.onSubmit();
      return true;
    }
    if (event.key === 'Escape' && actions.onCancel) {
      event.preventDefault();
      actions.onCancel();
      return true;
    }
    return false;
  };

  const reset = useCallback(
    (content = '') => {
      const next = editorStateFromContent(content, labelOf);
      pendingCaret.current = next.caret;
      setState(next);
    },
    [labelOf],
  );

  const setValue = useCallback((value: string, caret: number | null = value.length) => {
    pendingCaret.current = caret;
    setState((held) => changeText(held, value, caret));
  }, []);

  const setActiveIndex = useCallback((index: number) => {
    setState((held) => ({ ...held, activeIndex: Math.max(0, index) }));
  }, []);

  return {
    value: state.value,
    spans: state.spans,
    caret: state.caret,
    sections,
    suggestions,
    isOpen,
    activeIndex: clamped,
    encodedValue: encodedValue(state),
    handleChange,
    handleSelect,
    handleKeyDown,
    applySuggestion,
    reset,
    setValue,
    setActiveIndex,
  };
}
