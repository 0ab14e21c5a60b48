import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../core/api/testSupport';
import { messageApi } from '../../core/api/endpoints/message';
import { ReportDialog } from './ReportDialog';
import { CH, setUpActions, toasts } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

function mount() {
  const onClose = vi.fn();
  render(
    <ReportDialog report={(reason) => messageApi.report(CH, 'm-1', reason)} onClose={onClose} />,
  );
  const reason = screen.getByPlaceholderText('e.g. spam, harassment, abuse...');
  return { onClose, reason };
}

describe('the report dialog', () => {
  it.each([
    ['only spaces', '   ', null],
    ['text with spaces around it', '  spam links \n', 'spam links'],
  ])('sends %s as the reason', async (_label, typed, sent) => {
    const world = setUpActions(() => json(201, { id: 'r-1' }));
    const { onClose, reason } = mount();
    expect(document.activeElement).toBe(reason);
    fireEvent.change(reason, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await flush();
    expect(world.calls.map((call) => [call.method, call.path, call.body])).toEqual([
      ['POST', `/channels/${CH}/messages/m-1/report`, { reason: sent }],
    ]);
    expect(toasts()).toEqual([{ type: 'success', message: 'Message reported' }]);
    expect(onClose).toHaveBeenCalled();
  });

  it('closes with an info toast when the message was reported already', async () => {
    setUpActions(() => json(409, { code: 'messages.report_already_exists' }));
    const { onClose } = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await flush();
    expect(toasts()).toEqual([{ type: 'info', message: 'You already reported this message' }]);
    expect(onClose).toHaveBeenCalled();
  });

  it('stays open with the typed reason after another failure', async () => {
    setUpActions(() => json(500, {}));
    const { onClose, reason } = mount();
    fireEvent.change(reason, { target: { value: 'abuse' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await flush();
    expect(toasts()).toEqual([{ type: 'error', message: 'The message could not be reported' }]);
    expect(onClose).not.toHaveBeenCalled();
    expect((reason as HTMLTextAreaElement).value).toBe('abuse');
  });

  it('holds the form and the backdrop while sending', async () => {
    let answer: (response: Response) => void = () => undefined;
    setUpActions();
    const onClose = vi.fn();
    render(
      <ReportDialog
        report={() => new Promise<Response>((resolve) => (answer = resolve))}
        onClose={onClose}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await flush();
    expect(screen.getByRole('button', { name: 'Sending...' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('textbox')).toHaveProperty('disabled', true);
    const backdrop = document.querySelector('.server-dialog-backdrop')!;
    fireEvent.pointerDown(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    answer(new Response(null, { status: 201 }));
    await flush();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
