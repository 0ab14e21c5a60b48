import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { channelMessageStore, toastStore } from '../../core/stores';
import { message } from '../content/testFixtures';
import { PollComposer, type SendPollMessage } from './PollComposer';

const CH = 'ch-1';

function mount(send: SendPollMessage = vi.fn(async () => ({}))) {
  const onClose = vi.fn();
  const view = render(<PollComposer channelId={CH} open onClose={onClose} send={send} />);
  const question = screen.getByPlaceholderText('What should we play tonight?') as HTMLInputElement;
  const optionField = (index: number) =>
    screen.getByPlaceholderText(`Option ${index}`) as HTMLInputElement;
  const submit = () =>
    screen.getByRole('button', { name: /Send poll|Sending…/ }) as HTMLButtonElement;
  const add = () => screen.getByRole('button', { name: 'Add option' }) as HTMLButtonElement;
  const removes = () =>
    screen.getAllByRole('button', { name: 'Remove option' }) as HTMLButtonElement[];
  const type = (field: HTMLInputElement, value: string) =>
    fireEvent.change(field, { target: { value } });
  return { ...view, onClose, send, question, optionField, submit, add, removes, type };
}

const toasts = () => toastStore.getState().toasts.map((toast) => [toast.type, toast.message]);

beforeEach(() => {
  toastStore.setState({ toasts: [] });
  channelMessageStore.getState().reset();
});
afterEach(cleanup);

describe('PollComposer', () => {
  it('renders nothing while closed', () => {
    render(<PollComposer channelId={CH} open={false} onClose={vi.fn()} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('enables sending only for a question and two different options', () => {
    const view = mount();
    expect(view.submit().disabled).toBe(true);
    view.type(view.question, '  Tonight?  ');
    view.type(view.optionField(1), 'Pizza');
    expect(view.submit().disabled).toBe(true);
    view.type(view.optionField(2), 'PIZZA ');
    expect(view.submit().disabled).toBe(true);
    view.type(view.optionField(2), 'Pasta');
    expect(view.submit().disabled).toBe(false);
    view.type(view.question, '   ');
    expect(view.submit().disabled).toBe(true);
  });

  it('caps the question and the options, counting the trimmed question', () => {
    const view = mount();
    view.type(view.question, ` ${'q'.repeat(250)}`);
    expect(view.question.value).toBe(` ${'q'.repeat(199)}`);
    expect(screen.getByText('199/200')).toBeTruthy();
    view.type(view.optionField(1), 'o'.repeat(90));
    expect(view.optionField(1).value).toHaveLength(80);
  });

  it('keeps between two and eight options', () => {
    const view = mount();
    expect(view.removes().every((button) => button.disabled)).toBe(true);
    for (let i = 0; i < 6; i += 1) fireEvent.click(view.add());
    expect(view.removes()).toHaveLength(8);
    expect(view.add().disabled).toBe(true);
    expect(view.optionField(8)).toBeTruthy();
    // Removing the second option keeps what the others hold.
    view.type(view.optionField(1), 'first');
    view.type(view.optionField(3), 'third');
    fireEvent.click(view.removes()[1]);
    expect(view.optionField(1).value).toBe('first');
    expect(view.optionField(2).value).toBe('third');
    expect(view.add().disabled).toBe(false);
  });

  it('offers the deadlines in order and sends the poll as a message of its own', async () => {
    channelMessageStore.getState().setReplyTarget(CH, message({ id: 'r1' }));
    const view = mount();
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect([...select.options].map((entry) => entry.textContent)).toEqual([
      'No deadline',
      '1 hour',
      '4 hours',
      '8 hours',
      '1 day',
      '3 days',
      '7 days',
    ]);
    expect(select.selectedOptions[0].textContent).toBe('1 day');
    view.type(view.question, ' Tonight? ');
    view.type(view.optionField(1), ' Chess ');
    fireEvent.click(view.add());
    view.type(view.optionField(3), 'Go');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.change(select, { target: { value: select.options[0].value } });
    await act(async () => fireEvent.click(view.submit()));
    expect(view.send).toHaveBeenCalledWith(CH, {
      content: '',
      replyToMessageId: null,
      attachments: [],
      poll: {
        question: 'Tonight?',
        options: ['Chess', 'Go'],
        multipleChoice: true,
        durationHours: null,
      },
    });
    expect(view.onClose).toHaveBeenCalledTimes(1);
    // The reply target belongs to the text the user was writing.
    expect(channelMessageStore.getState().replyTargets[CH]?.id).toBe('r1');
  });

  it('locks the dialog while sending and stays open with the reason after a failure', async () => {
    let fail!: (error: unknown) => void;
    const send = vi.fn(
      () =>
        new Promise((_resolve, reject) => {
          fail = reject;
        }),
    );
    const view = mount(send);
    view.type(view.question, 'Q');
    view.type(view.optionField(1), 'a');
    view.type(view.optionField(2), 'b');
    fireEvent.click(view.submit());
    expect(view.submit().textContent).toBe('Sending…');
    expect(view.submit().disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.pointerDown(document.querySelector('.server-dialog-backdrop')!);
    expect(view.onClose).not.toHaveBeenCalled();
    await act(async () => fail(new ApiError('http', 400, { code: 'messages.poll_invalid' })));
    expect(toasts()).toEqual([['error', 'The poll is invalid.']]);
    expect(view.onClose).not.toHaveBeenCalled();
    expect(view.submit().textContent).toBe('Send poll');
    expect(view.question.value).toBe('Q');
  });

  it('reports a failure without a known code with its own text', async () => {
    const view = mount(vi.fn(() => Promise.reject(new Error('down'))));
    view.type(view.question, 'Q');
    view.type(view.optionField(1), 'a');
    view.type(view.optionField(2), 'b');
    await act(async () => fireEvent.click(view.submit()));
    expect(toasts()).toEqual([['error', 'Could not create poll.']]);
  });

  it('closes on a backdrop press', () => {
    const view = mount();
    fireEvent.pointerDown(document.querySelector('.server-dialog-backdrop')!);
    expect(view.onClose).toHaveBeenCalledTimes(1);
  });
});
