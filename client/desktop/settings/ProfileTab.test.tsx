import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { RecordedCall } from '../../core/api/testSupport';
import { authStore } from '../../core/session/authStore';
import { friendsStore } from '../../core/stores/friendsStore';
import { ProfileTab } from './ProfileTab';
import {
  RATE_LIMITED,
  TEST_USER,
  json,
  settle,
  signInWithService,
  toastTexts,
} from './testSupport';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const UPLOAD_URL = 'https://files.example.test/bucket';

function saveButton(): HTMLButtonElement {
  return screen.getByRole('button', { name: 'Save profile' });
}

describe('profile tab: saving the profile', () => {
  test('sends trimmed fields, clears an about-me of spaces only, stores the answer and confirms', async () => {
    const { calls } = signInWithService(() =>
      json(200, {
        ...TEST_USER,
        displayName: 'Alex Stone',
        pronouns: 'they/them',
        aboutMe: null,
      }),
    );
    render(<ProfileTab />);
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: '  Alex Stone ' } });
    fireEvent.change(screen.getByLabelText('Pronouns'), { target: { value: ' they/them ' } });
    fireEvent.change(screen.getByLabelText('About me'), { target: { value: '    ' } });
    await act(async () => {
      fireEvent.click(saveButton());
      await settle();
    });
    const patch = calls.find((call) => call.method === 'PATCH') as RecordedCall;
    expect(patch.path).toBe('/users/me');
    expect(patch.body).toEqual({
      displayName: 'Alex Stone',
      pronouns: 'they/them',
      clearAboutMe: true,
    });
    expect(authStore.getState().user).toMatchObject({
      displayName: 'Alex Stone',
      pronouns: 'they/them',
      aboutMe: null,
    });
    expect(toastTexts()).toEqual(['success: Profile updated']);
    expect(saveButton().disabled).toBe(false);
  });

  test('long input is cut to the field limits and the about-me counter follows', () => {
    signInWithService(() => json(200, TEST_USER));
    render(<ProfileTab />);
    fireEvent.change(screen.getByLabelText('Pronouns'), { target: { value: 'x'.repeat(40) } });
    fireEvent.change(screen.getByLabelText('About me'), { target: { value: 'y'.repeat(1005) } });
    expect((screen.getByLabelText('Pronouns') as HTMLInputElement).value).toHaveLength(32);
    expect((screen.getByLabelText('About me') as HTMLTextAreaElement).value).toHaveLength(1000);
    expect(screen.getByText('1000/1000')).toBeTruthy();
  });

  test('a blank display name cannot be saved', () => {
    signInWithService(() => json(200, TEST_USER));
    render(<ProfileTab />);
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
  });

  test.each([
    ['the service code has a text', RATE_LIMITED.status, RATE_LIMITED.body, RATE_LIMITED.text],
    ['no known code', 500, { code: 'nobody.knows' }, 'Profile could not be updated'],
  ])(
    'a refused save shows the error (%s) and keeps the stored user',
    async (_c, status, body, text) => {
      signInWithService(() => json(status, body));
      render(<ProfileTab />);
      fireEvent.change(screen.getByLabelText('Display name'), { target: { value: 'Renamed' } });
      await act(async () => {
        fireEvent.click(saveButton());
        await settle();
      });
      expect(toastTexts()).toEqual([`error: ${text}`]);
      expect(authStore.getState().user?.displayName).toBe('Alex');
      expect(saveButton().disabled).toBe(false);
    },
  );

  test('a name changed elsewhere refills the field', () => {
    signInWithService(() => json(200, TEST_USER));
    render(<ProfileTab />);
    act(() => authStore.getState().updateUser({ displayName: 'From another device' }));
    expect((screen.getByLabelText('Display name') as HTMLInputElement).value).toBe(
      'From another device',
    );
  });
});

describe('profile tab: avatar', () => {
  function avatarInput(): HTMLInputElement {
    return document.querySelector('.settings-avatar-input') as HTMLInputElement;
  }

  test('uploads through the issued form, finalises it and shows the new picture', async () => {
    const { calls } = signInWithService((call) => {
      if (call.path === '/users/me/avatar/upload-session')
        return json(200, {
          uploadUrl: UPLOAD_URL,
          fields: { key: 'avatars/1.png', policy: 'p' },
          objectKey: 'avatars/1.png',
          publicUrl: 'https://files.example.test/avatars/1.png',
        });
      if (call.path === UPLOAD_URL) return new Response(null, { status: 204 });
      return json(200, { ...TEST_USER, avatarUrl: 'https://files.example.test/avatars/1.png' });
    });
    render(<ProfileTab />);
    const file = new File([new Uint8Array([1, 2, 3])], 'me.png', { type: 'image/png' });
    await act(async () => {
      fireEvent.change(avatarInput(), { target: { files: [file] } });
      await settle();
    });
    expect(calls.map((call) => `${call.method} ${call.path}`)).toEqual([
      'POST /users/me/avatar/upload-session',
      `POST ${UPLOAD_URL}`,
      'POST /users/me/avatar/complete',
    ]);
    expect(calls[0]?.body).toEqual({ fileName: 'me.png', contentType: 'image/png', size: 3 });
    expect(calls[2]?.body).toEqual({ objectKey: 'avatars/1.png' });
    expect(toastTexts()).toEqual(['success: Avatar updated']);
    expect(authStore.getState().user?.avatarUrl).toBe('https://files.example.test/avatars/1.png');
    expect(document.querySelector('img.settings-profile-avatar')?.getAttribute('src')).toBe(
      'https://files.example.test/avatars/1.png',
    );
    expect(avatarInput().value).toBe('');
  });

  test('a refused upload to the file store is reported and nothing is finalised', async () => {
    const { calls } = signInWithService((call) => {
      if (call.path === '/users/me/avatar/upload-session')
        return json(200, { uploadUrl: UPLOAD_URL, fields: {}, objectKey: 'k', publicUrl: 'u' });
      return new Response('denied', { status: 403 });
    });
    render(<ProfileTab />);
    const file = new File(['x'], 'me.webp', { type: 'image/webp' });
    await act(async () => {
      fireEvent.change(avatarInput(), { target: { files: [file] } });
      await settle();
    });
    expect(calls.some((call) => call.path === '/users/me/avatar/complete')).toBe(false);
    expect(toastTexts()).toEqual(['error: Avatar could not be uploaded']);
    expect(authStore.getState().user?.avatarUrl).toBeNull();
    expect(screen.getByRole('button', { name: 'Upload avatar' })).toBeTruthy();
  });

  test('removing is offered only with a picture, and its failure keeps the picture', async () => {
    signInWithService(() => json(500, {}));
    render(<ProfileTab />);
    const remove = screen.getByRole('button', { name: 'Remove avatar' }) as HTMLButtonElement;
    expect(remove.disabled).toBe(true);
    act(() => authStore.getState().updateUser({ avatarUrl: 'https://files.example.test/a.png' }));
    expect(remove.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(remove);
      await settle();
    });
    expect(toastTexts()).toEqual(['error: Avatar could not be removed']);
    expect(authStore.getState().user?.avatarUrl).toBe('https://files.example.test/a.png');
  });
});

describe('profile tab: privacy and blocks', () => {
  test('the direct-message switch sends the opposite value and shows what the service stored', async () => {
    const { calls } = signInWithService(() =>
      json(200, { ...TEST_USER, allowDirectMessagesFromNonFriends: false }),
    );
    render(<ProfileTab />);
    const toggle = document.querySelector(
      '.settings-direct-messages .toggle-switch',
    ) as HTMLElement;
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    await act(async () => {
      fireEvent.click(toggle);
      await settle();
    });
    expect(calls[0]?.body).toEqual({ allowDirectMessagesFromNonFriends: false });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(toastTexts()).toEqual(['success: Direct messages from non-friends are now off']);
  });

  test('removing a block reloads the overview; a refusal keeps the row', async () => {
    let refuse = true;
    const { calls } = signInWithService((call) => {
      if (call.method === 'DELETE')
        return refuse ? json(500, {}) : new Response(null, { status: 204 });
      return json(200, {
        friends: [],
        incomingRequests: [],
        outgoingRequests: [],
        blockedUsers: [],
        blockedByUsers: [],
      });
    });
    friendsStore.getState().applyOverview({
      friends: [],
      incomingRequests: [],
      outgoingRequests: [],
      blockedUsers: [{ userId: 'u-9', username: 'mallory', displayName: 'Mallory' }],
      blockedByUsers: [],
    });
    render(<ProfileTab />);
    expect(screen.getByText('1 people')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Remove block' }));
      await settle();
    });
    expect(toastTexts()).toEqual(['error: The block could not be removed']);
    expect(screen.getByText('@mallory')).toBeTruthy();

    refuse = false;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Remove block' }));
      await settle();
    });
    expect(calls.map((call) => `${call.method} ${call.path}`).slice(-2)).toEqual([
      'DELETE /friends/blocks/u-9',
      'GET /friends',
    ]);
    expect(toastTexts()).toContain('success: User block removed');
    expect(screen.getByText('You have not blocked anyone.')).toBeTruthy();
  });
});
