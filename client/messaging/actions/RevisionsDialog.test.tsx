import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { json } from '../../core/api/testSupport';
import { formatTime } from '../../core/i18n';
import { ALICE } from '../content/testFixtures';
import { RevisionsDialog } from './RevisionsDialog';
import { CH, heldMessage, setUpActions } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

function contents(): string[] {
  return Array.from(document.querySelectorAll('.revisions-dialog-entry')).map(
    (entry) =>
      `${entry.querySelector('.revisions-dialog-label')?.textContent}: ${entry.querySelector('.revisions-dialog-content')?.textContent}`,
  );
}

describe('the edit history', () => {
  it('shows the stored content first, then the revisions in the order received', async () => {
    const world = setUpActions(() =>
      json(200, [
        { id: 'r-2', content: 'second\nline', capturedAt: '2024-01-01T10:05:00Z' },
        { id: 'r-1', content: 'first', capturedAt: '2024-01-01T09:00:00Z' },
      ]),
    );
    const message = heldMessage({ content: `now <@${ALICE}>`, editedAt: '2024-01-01T11:00:00Z' });
    render(<RevisionsDialog message={message} channelId={CH} onClose={() => undefined} />);
    expect(screen.getByText('Loading...')).toBeTruthy();
    await flush();
    expect(world.calls.map((call) => call.path)).toEqual([
      `/channels/${CH}/messages/m-1/revisions`,
    ]);
    const at = (iso: string) => formatTime(iso, { hour: '2-digit', minute: '2-digit' }, 'en');
    expect(contents()).toEqual([
      `Current version: now <@${ALICE}>`,
      `${at('2024-01-01T10:05:00Z')}: second\nline`,
      `${at('2024-01-01T09:00:00Z')}: first`,
    ]);
    expect(screen.queryByText('No revisions yet.')).toBeNull();
  });

  it('says there are none, or why it could not load', async () => {
    setUpActions(() => json(200, []));
    const message = heldMessage();
    const view = render(
      <RevisionsDialog message={message} channelId={CH} onClose={() => undefined} />,
    );
    await flush();
    expect(screen.getByText('No revisions yet.')).toBeTruthy();
    view.unmount();

    setUpActions(() => json(500, {}));
    render(<RevisionsDialog message={message} channelId={CH} onClose={() => undefined} />);
    await flush();
    expect(screen.getByText('Could not load edit history.')).toBeTruthy();
  });
});
