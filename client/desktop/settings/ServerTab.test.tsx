import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { serverStore } from '../../core/stores/serverStore';
import { member, server } from '../../core/stores/testFixtures';
import { ServerTab } from './ServerTab';
import {
  RATE_LIMITED,
  TEST_USER,
  json,
  settle,
  signInWithService,
  toastTexts,
} from './testSupport';

function ownMentions(): boolean | undefined {
  return serverStore.getState().members.s1?.find((entry) => entry.userId === TEST_USER.id)
    ?.mentionsEnabled;
}

function toggle(): HTMLButtonElement {
  return document.querySelector('.settings-server-mentions .toggle-switch') as HTMLButtonElement;
}

let answer: () => Response | Promise<Response>;
let calls: ReturnType<typeof signInWithService>['calls'];

beforeEach(() => {
  answer = () => json(200, { userId: TEST_USER.id, mentionsEnabled: false });
  ({ calls } = signInWithService(() => answer()));
  serverStore.getState().setServers([server('s1', { name: 'Night Owls' })]);
  serverStore.getState().setMembers('s1', [member(TEST_USER.id), member('other')]);
  serverStore.getState().setActiveServer('s1');
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('server tab', () => {
  test('the switch moves at once, is locked while saving, and keeps what the service stored', async () => {
    let release: (response: Response) => void = () => undefined;
    answer = () => new Promise<Response>((resolve) => (release = resolve));
    render(<ServerTab />);
    expect(document.querySelector('.settings-tab-title')?.textContent).toBe('Night Owls');
    await act(async () => {
      fireEvent.click(toggle());
      await settle();
    });
    expect(ownMentions()).toBe(false);
    expect(toggle().getAttribute('aria-pressed')).toBe('false');
    expect(toggle().disabled).toBe(true);
    expect(calls[0]).toMatchObject({
      method: 'PUT',
      path: '/servers/s1/membership/mentions',
      body: { mentionsEnabled: false },
    });
    await act(async () => {
      release(json(200, { userId: TEST_USER.id, mentionsEnabled: false }));
      await settle();
    });
    expect(toggle().disabled).toBe(false);
    expect(ownMentions()).toBe(false);
    expect(toastTexts()).toEqual([]);
    // Only the user's own entry changed.
    expect(serverStore.getState().members.s1?.[1]?.mentionsEnabled).toBe(true);
  });

  test('a refusal puts the previous value back and shows the error', async () => {
    answer = () => json(RATE_LIMITED.status, RATE_LIMITED.body);
    render(<ServerTab />);
    await act(async () => {
      fireEvent.click(toggle());
      await settle();
    });
    expect(ownMentions()).toBe(true);
    expect(toggle().getAttribute('aria-pressed')).toBe('true');
    expect(toastTexts()).toEqual([`error: ${RATE_LIMITED.text}`]);
  });

  test('a failure without a known code uses the tab fallback', async () => {
    answer = () => json(500, {});
    render(<ServerTab />);
    await act(async () => {
      fireEvent.click(toggle());
      await settle();
    });
    expect(toastTexts()).toEqual(['error: The mention preference could not be saved']);
  });

  test('nothing is shown before the own member record is known', () => {
    serverStore.getState().setMembers('s1', [member('other')]);
    const { container } = render(<ServerTab />);
    expect(container.innerHTML).toBe('');
  });
});
