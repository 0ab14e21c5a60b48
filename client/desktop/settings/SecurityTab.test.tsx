import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { AuthSession } from '../../core/api';
import { SecurityTab } from './SecurityTab';
import { RATE_LIMITED, json, settle, signInWithService, toastTexts } from './testSupport';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function session(id: string, extra: Partial<AuthSession> = {}): AuthSession {
  return {
    id,
    deviceLabel: null,
    userAgent: null,
    ipAddress: null,
    lastSeenAt: '2026-03-01T10:00:00Z',
    isCurrent: false,
    ...extra,
  };
}

const THIS = session('s-this', {
  deviceLabel: 'Chrome on Linux',
  ipAddress: '10.0.0.1',
  isCurrent: true,
});
const PHONE = session('s-phone', { userAgent: 'Mozilla/5.0 (iPhone)', ipAddress: '10.0.0.2' });
const BARE = session('s-bare', { lastSeenAt: '' });

function rows(): Element[] {
  return [...document.querySelectorAll('.session-row')];
}

function revokeOthers(): HTMLButtonElement {
  return screen.getByRole('button', { name: 'Sign out other devices' });
}

async function renderLoaded(): Promise<void> {
  render(<SecurityTab />);
  await act(settle);
}

describe('security tab', () => {
  test('lists the devices, names each and marks this one; the refresh token goes along', async () => {
    const { calls } = signInWithService(() => json(200, [THIS, PHONE, BARE]));
    render(<SecurityTab />);
    expect(screen.getByText('Loading...')).toBeTruthy();
    expect(revokeOthers().disabled).toBe(true);
    await act(settle);

    expect(calls[0]?.path).toBe('/auth/sessions');
    expect(calls[0]?.headers.get('X-Refresh-Token')).toBe('refresh-1');
    expect(rows().map((row) => row.querySelector('.session-row-name')?.textContent)).toEqual([
      'Chrome on Linux',
      'Mozilla/5.0 (iPhone)',
      'Unknown device',
    ]);
    const [current, phone, bare] = rows();
    expect(current?.className).toBe('session-row is-current');
    const seen = new Date(THIS.lastSeenAt).toLocaleString();
    expect(current?.querySelector('.session-row-meta')?.textContent).toBe(
      `10.0.0.1 · last seen: ${seen} · this device`,
    );
    expect(current?.querySelector('button')).toBeNull();
    expect(phone?.querySelector('button')?.textContent).toBe('Revoke');
    expect(bare?.querySelector('.session-row-meta')?.textContent).toBe('—');
    expect(revokeOthers().disabled).toBe(false);
  });

  test('with only this device, signing out the others is not offered', async () => {
    signInWithService(() => json(200, [THIS]));
    await renderLoaded();
    expect(revokeOthers().disabled).toBe(true);
  });

  test('an empty list and a failed load show their texts', async () => {
    signInWithService(() => json(200, []));
    await renderLoaded();
    expect(screen.getByText('No active sessions.')).toBeTruthy();
    cleanup();

    signInWithService(() => json(500, {}));
    await renderLoaded();
    expect(screen.getByText('Could not load sessions.')).toBeTruthy();
    expect(document.querySelector('.session-list')).toBeNull();
  });

  test('revoking one device confirms and reloads the list', async () => {
    let listed = [THIS, PHONE];
    const { calls } = signInWithService((call) => {
      if (call.method === 'DELETE') {
        listed = [THIS];
        return new Response(null, { status: 204 });
      }
      return json(200, listed);
    });
    await renderLoaded();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
      await settle();
    });
    expect(calls.map((call) => `${call.method} ${call.path}`)).toEqual([
      'GET /auth/sessions',
      'DELETE /auth/sessions/s-phone',
      'GET /auth/sessions',
    ]);
    expect(toastTexts()).toEqual(['success: Session revoked.']);
    expect(rows()).toHaveLength(1);
  });

  test('a refused revoke shows the error and frees the row again', async () => {
    signInWithService((call) =>
      call.method === 'DELETE'
        ? json(404, { code: 'auth.session_not_found' })
        : json(200, [THIS, PHONE]),
    );
    await renderLoaded();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
      await settle();
    });
    expect(toastTexts()).toEqual(['error: Could not revoke session.']);
    expect((screen.getByRole('button', { name: 'Revoke' }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });

  test('signing out the others sends the refresh token, confirms and reloads', async () => {
    let listed = [THIS, PHONE, BARE];
    let release: () => void = () => undefined;
    const { calls } = signInWithService((call) => {
      if (call.method === 'POST')
        return new Promise<Response>((resolve) => {
          release = () => {
            listed = [THIS];
            resolve(json(200, { revokedCount: 2 }));
          };
        });
      return json(200, listed);
    });
    await renderLoaded();
    await act(async () => {
      fireEvent.click(revokeOthers());
      await settle();
    });
    const busy = screen.getByRole('button', { name: 'Signing out...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    const post = calls.find((call) => call.method === 'POST');
    expect(post?.path).toBe('/auth/sessions/revoke-others');
    expect(post?.headers.get('X-Refresh-Token')).toBe('refresh-1');
    await act(async () => {
      release();
      await settle();
    });
    expect(toastTexts()).toEqual(['success: Other sessions revoked.']);
    expect(rows()).toHaveLength(1);
    expect(revokeOthers().disabled).toBe(true);
  });

  test('a refused sign-out of the others shows the service text', async () => {
    signInWithService((call) =>
      call.method === 'POST'
        ? json(RATE_LIMITED.status, RATE_LIMITED.body)
        : json(200, [THIS, PHONE]),
    );
    await renderLoaded();
    await act(async () => {
      fireEvent.click(revokeOthers());
      await settle();
    });
    expect(toastTexts()).toEqual([`error: ${RATE_LIMITED.text}`]);
    expect(revokeOthers().disabled).toBe(false);
  });
});
