import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idleUpdateState, type UpdateState } from '../../core/shell/updateState';
import { StartupUpdateScreen } from './StartupUpdateScreen';

function show(state: Partial<UpdateState>) {
  const onRetry = vi.fn();
  const onSkip = vi.fn();
  const { container } = render(
    <StartupUpdateScreen
      state={{ ...idleUpdateState(), ...state }}
      onRetry={onRetry}
      onSkip={onSkip}
    />,
  );
  const fill = container.querySelector<HTMLElement>('.startup-update-progress-fill')!;
  return {
    title: container.querySelector('.startup-update-title')?.textContent,
    meta: container.querySelector('.startup-update-meta')?.textContent,
    fill,
    buttons: Array.from(container.querySelectorAll('button')).map((button) => button.textContent),
    onRetry,
    onSkip,
  };
}

describe('StartupUpdateScreen', () => {
  afterEach(cleanup);

  it('offers only skip while checking, with an indeterminate bar', () => {
    const view = show({ phase: 'checking', detail: 'Checking for a new release...' });
    expect(view.title).toBe('Preparing Murvane');
    expect(view.meta).toBe('Checking the update service');
    expect(view.fill.classList.contains('is-indeterminate')).toBe(true);
    expect(view.buttons).toEqual(['Skip and continue to the app']);
  });

  it.each([
    [0.02, '8%', '2% completed'],
    [0.5, '50%', '50% completed'],
  ])('shows a download at %s as a bar of %s with no way past it', (progress, width, meta) => {
    const view = show({ phase: 'downloading', version: '0.1.8', progress });
    expect(view.title).toBe('Updating Murvane · v0.1.8');
    expect(view.fill.style.width).toBe(width);
    expect(view.meta).toBe(meta);
    expect(view.buttons).toEqual([]);
  });

  it('offers retry and skip after a failure', () => {
    const view = show({ phase: 'error', version: '0.1.8', progress: 1, detail: 'failed' });
    expect(view.title).toBe('The update could not be completed');
    expect(view.meta).toBe(
      'A newer release is mandatory, so it needs to be retried before continuing.',
    );
    screen.getByText('Retry').click();
    screen.getByText('Skip and continue to the app').click();
    expect(view.onRetry).toHaveBeenCalledTimes(1);
    expect(view.onSkip).toHaveBeenCalledTimes(1);
  });
});
