import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serverStore } from '../../core/stores';
import { ALICE, ME, MODS, installServer } from '../content/testFixtures';
import { MentionPopover } from './MentionPopover';
import { useMentionEditor, type MentionKeyActions } from './useMentionEditor';

beforeEach(() => {
  installServer();
  vi.useFakeTimers({ toFake: ['requestAnimationFrame'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  serverStore.getState().reset();
});

let actions: MentionKeyActions = {};
function Harness({
  initialContent,
  resetContent = '',
}: {
  initialContent?: string;
  resetContent?: string;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const editor = useMentionEditor(ref, { currentUserId: ME, initialContent });
  return (
    <div>
      <textarea
        ref={ref}
        aria-label="message"
        value={editor.value}
        onChange={editor.handleChange}
        onSelect={editor.handleSelect}
        onKeyDown={(event) => editor.handleKeyDown(event, actions)}
      />
      <output data-testid="encoded">{editor.encodedValue}</output>
      <button type="button" onClick={() => editor.reset(resetContent)}>
        reset
      </button>
      {editor.isOpen ? (
        <MentionPopover
          sections={editor.sections}
          activeIndex={editor.activeIndex}
          onSelect={editor.applySuggestion}
          onHover={editor.setActiveIndex}
        />
      ) : null}
    </div>
  );
}

const box = () => screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'message' });
const encoded = () => screen.getByTestId('encoded').textContent;
const options = () =>
  screen.queryAllByRole('option').map((option) => ({
    text: option.querySelector('.mention-popover-label')?.textContent,
    active: option.getAttribute('aria-selected') === 'true',
  }));

/** Moves the caret the way the browser reports it to React (a key-up on the focused box). */
function placeCaret(caret: number) {
  const element = box();
  element.focus();
  element.setSelectionRange(caret, caret);
  fireEvent.keyDown(element, { key: 'Shift' });
  fireEvent.keyUp(element, { key: 'Shift' });
}

function type(value: string, caret = value.length) {
  fireEvent.change(box(), { target: { value } });
  placeCaret(caret);
}

describe('MentionEditor in a text box', () => {
  beforeEach(() => {
    actions = {};
  });

  it('offers suggestions, moves with the arrows (wrapping) and applies with Enter', () => {
    render(<Harness />);
    type('hey @');
    expect(screen.getByRole('listbox', { name: 'Etiketleme önerileri' }).className).toBe(
      'mention-popover',
    );
    expect(options()).toEqual([
      { text: 'Admins', active: true },
      { text: 'Mods', active: false },
    ]);
    fireEvent.keyDown(box(), { key: 'ArrowUp' });
    expect(options()[1].active).toBe(true);
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    expect(options()[0].active).toBe(true);
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    const enter = fireEvent.keyDown(box(), { key: 'Enter' });
    expect(enter).toBe(false); // default prevented: no line break
    expect(box().value).toBe('hey @Mods ');
    expect(encoded()).toBe(`hey <@&${MODS}> `);
    expect(screen.queryByRole('listbox')).toBeNull();
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(box());
    expect(box().selectionStart).toBe(10);
  });

  it('picks a user with the mouse press, and typing inside it turns it into text', () => {
    render(<Harness />);
    type('@al');
    const item = screen.getByRole('option');
    const press = fireEvent.mouseDown(item);
    expect(press).toBe(false); // the text box keeps its focus
    fireEvent.mouseUp(box());
    expect(box().value).toBe('@Ally ');
    expect(encoded()).toBe(`<@${ALICE}> `);
    type('@Alxly ', 4);
    expect(encoded()).toBe('@Alxly ');
  });

  it('Escape closes the list until the caret moves, and calls the cancel action', () => {
    const onCancel = vi.fn();
    actions = { onCancel };
    render(<Harness />);
    type('@a');
    expect(options()).not.toEqual([]);
    fireEvent.keyDown(box(), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onCancel).toHaveBeenCalledOnce();
    placeCaret(2);
    expect(screen.queryByRole('listbox')).toBeNull();
    placeCaret(1);
    expect(screen.getByRole('listbox')).toBeTruthy();
    expect(options().map((option) => option.text)).toEqual(['Admins', 'Mods']);
  });

  it('Enter submits without Shift when no list is open; Shift+Enter does not', () => {
    const onSubmit = vi.fn();
    actions = { onSubmit };
    render(<Harness />);
    type('hello');
    expect(fireEvent.keyDown(box(), { key: 'Enter', shiftKey: true })).toBe(true);
    expect(onSubmit).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(box(), { key: 'Enter' })).toBe(false);
    expect(onSubmit).toHaveBeenCalledOnce();
  });

  it('the active index is clamped when the list shrinks', () => {
    render(<Harness />);
    type('@');
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    expect(options()[1].active).toBe(true);
    type('@a'); // Ally and Admins remain
    expect(options()).toEqual([
      { text: 'Ally', active: false },
      { text: 'Admins', active: true },
    ]);
    type('@al'); // only Ally
    expect(options()).toEqual([{ text: 'Ally', active: true }]);
  });

  it('starts from content and resets to other content, decoding tokens', () => {
    render(
      <Harness initialContent={`<@${ALICE}> and <@&${MODS}>`} resetContent={`x <@&${MODS}>`} />,
    );
    expect(box().value).toBe('@Ally and @Mods');
    expect(encoded()).toBe(`<@${ALICE}> and <@&${MODS}>`);
    box().focus();
    fireEvent.click(screen.getByRole('button', { name: 'reset' }));
    expect(box().value).toBe('x @Mods');
    expect(encoded()).toBe(`x <@&${MODS}>`);
    expect(box().selectionStart).toBe(7);
  });
});
