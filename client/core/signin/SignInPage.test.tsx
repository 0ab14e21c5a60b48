import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetSessionEndState } from '../api/client';
import { installFakeFetch, json, makeToken, TEST_USER, type FakeRoute } from '../api/testSupport';
import { resetTokenState } from '../api/tokens';
import { authStore } from '../session/authStore';
import { SignInGate } from './SignInGate';
import { SignInPage } from './SignInPage';

const TERMS = {
  slug: 'terms',
  version: '3',
  title: 'Terms of Service',
  summary: 'The rules of the service.',
  eyebrow: 'Legal',
  updatedAt: '2024-05-01',
  requiredForRegistration: true,
  sections: [
    {
      title: 'Accounts',
      paragraphs: ['Keep your password safe.'],
      bullets: ['One person per account.'],
    },
  ],
};
const PRIVACY = { ...TERMS, slug: 'privacy', version: '2', title: 'Privacy Policy', sections: [] };
const NEWSLETTER = {
  ...TERMS,
  slug: 'newsletter',
  title: 'Newsletter',
  requiredForRegistration: false,
};

const grant = () => ({ user: TEST_USER, accessToken: makeToken(3600), refreshToken: 'refresh-9' });

function routeWith(overrides: Partial<Record<string, FakeRoute>> = {}): FakeRoute {
  return (call) => {
    const override = overrides[call.path];
    if (override) return override(call);
    if (call.path === '/legal/catalog')
      return json(200, { documents: [TERMS, PRIVACY, NEWSLETTER] });
    return json(200, grant());
  };
}

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  authStore.setState({ user: null, isAuthenticated: false });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const field = (name: string) => document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const submitButton = () =>
  document.querySelector<HTMLButtonElement>('.auth-form button[type="submit"]')!;

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

async function openRegistration() {
  fireEvent.click(screen.getByRole('button', { name: 'Register' }));
  await settle();
}

function fillRegistration() {
  type('username', 'alex');
  type('email', 'alex@example.test');
  type('password', 'long-enough');
}

describe('sign-in page', () => {
  test('starts in sign-in mode with its texts and the client version', () => {
    installFakeFetch(routeWith());
    render(<SignInPage />);
    expect(document.querySelector('.auth-pill')?.textContent).toBe('Welcome back');
    expect(document.querySelector('.auth-meta')?.textContent).toBe('v0.1.7');
    expect(screen.getByRole('heading', { name: 'Return to chat' })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1, name: 'Murvane' })).toBeTruthy();
    expect(document.querySelector('.auth-brand')?.textContent).toContain('NS');
    expect(document.querySelectorAll('.auth-feature-grid .auth-feature')).toHaveLength(3);
    expect(screen.getByText('Secure sign-in')).toBeTruthy();
    expect(field('identifier')).toBeTruthy();
    expect(field('username')).toBeNull();
    expect(field('password').placeholder).toBe('Enter your password');
    expect(submitButton().textContent).toBe('Sign in');
    expect(document.querySelector('.auth-switch')?.textContent).toBe(
      "Don't have an account yet? Register",
    );
  });

  test('switching mode changes texts and fields, loads the agreements once and carries the typed name over', async () => {
    const { calls } = installFakeFetch(routeWith());
    render(<SignInPage />);
    await openRegistration();
    expect(document.querySelector('.auth-pill')?.textContent).toBe('Create account');
    expect(screen.getByRole('heading', { name: 'Create your Murvane account' })).toBeTruthy();
    expect(submitButton().textContent).toBe('Create account');
    expect(field('password').placeholder).toBe('At least 8 characters');

    fireEvent.change(field('username'), { target: { value: 'Alex.Playing' } });
    expect(field('username').value).toBe('alex.playing');
    expect(field('username').title).toBe('Use lowercase English letters, numbers, and .-_ only.');
    expect(field('username').getAttribute('spellcheck')).toBe('false');

    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(field('identifier').value).toBe('alex.playing');
    await openRegistration();
    expect(calls.filter((call) => call.path === '/legal/catalog')).toHaveLength(1);
  });

  test('only the required agreements are listed; the mode switch clears every acceptance', async () => {
    installFakeFetch(routeWith());
    render(<SignInPage />);
    await openRegistration();
    const rows = document.querySelectorAll('.auth-legal-panel .auth-legal-item');
    expect(rows).toHaveLength(2);
    expect(rows[0].textContent).toContain('Version: 2024-05-01');
    const terms = screen.getByLabelText<HTMLInputElement>('Terms of Service');
    fireEvent.click(terms);
    expect(terms.checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await openRegistration();
    expect(screen.getByLabelText<HTMLInputElement>('Terms of Service').checked).toBe(false);
  });

  test('every required agreement must be ticked before registering', async () => {
    const onSignedIn = vi.fn();
    const { calls } = installFakeFetch(routeWith());
    render(<SignInPage onSignedIn={onSignedIn} />);
    await openRegistration();
    fillRegistration();

    fireEvent.click(submitButton());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'You must accept every current agreement to complete registration.',
    );
    fireEvent.click(screen.getByLabelText('Terms of Service'));
    fireEvent.click(submitButton());
    await settle();
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(calls.filter((call) => call.path === '/auth/register')).toHaveLength(0);

    fireEvent.click(screen.getByLabelText('Privacy Policy'));
    fireEvent.click(submitButton());
    await settle();
    const [registration] = calls.filter((call) => call.path === '/auth/register');
    expect(registration.body).toEqual({
      username: 'alex',
      email: 'alex@example.test',
      password: 'long-enough',
      acceptedLegalDocuments: [
        { slug: 'terms', version: '3' },
        { slug: 'privacy', version: '2' },
      ],
    });
    expect(onSignedIn).toHaveBeenCalledTimes(1);
    expect(authStore.getState().isAuthenticated).toBe(true);
    expect(localStorage.getItem('refreshToken')).toBe('refresh-9');
  });

  test('registration while the agreements load asks to try again', async () => {
    installFakeFetch(routeWith({ '/legal/catalog': () => new Promise<Response>(() => undefined) }));
    render(<SignInPage />);
    await openRegistration();
    expect(screen.getByText('Loading agreements...')).toBeTruthy();
    fillRegistration();
    fireEvent.click(submitButton());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Please try again while the agreements are loading.',
    );
  });

  test('a failed agreement load shows its error and is retried the next time registration opens', async () => {
    let answer: () => Response = () => json(503, {});
    const { calls } = installFakeFetch(routeWith({ '/legal/catalog': () => answer() }));
    render(<SignInPage />);
    await openRegistration();
    expect(
      within(document.querySelector('.auth-legal-panel')!).getByRole('alert').textContent,
    ).toBe('Agreements could not be loaded.');
    answer = () => json(200, { documents: [TERMS] });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await openRegistration();
    expect(calls.filter((call) => call.path === '/legal/catalog')).toHaveLength(2);
    expect(document.querySelectorAll('.auth-legal-item')).toHaveLength(1);
    expect(document.querySelector('.auth-legal-panel [role="alert"]')).toBeNull();
  });

  test('the field rules block the submission', async () => {
    const { calls } = installFakeFetch(routeWith());
    render(<SignInPage />);
    await openRegistration();
    fillRegistration();
    for (const [value, valid] of [
      ['a..b', false],
      ['-ab', false],
      ['ab_', false],
      ['a_b.c', true],
    ] as const) {
      type('username', value);
      expect(field('username').validity.patternMismatch).toBe(!valid);
    }
    expect(field('username')).toMatchObject({ required: true, minLength: 3, maxLength: 32 });
    expect(field('displayName')).toMatchObject({ required: false, maxLength: 64 });
    expect(field('email')).toMatchObject({ required: true, type: 'email' });
    expect(field('password')).toMatchObject({ required: true, minLength: 8 });

    type('username', 'a..b');
    fireEvent.click(submitButton());
    type('username', 'alex');
    type('email', 'not-an-address');
    fireEvent.click(submitButton());
    await settle();
    expect(field('email').validity.typeMismatch).toBe(true);
    expect(calls.filter((call) => call.path === '/auth/register')).toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('a failed sign-in shows the failure text and keeps what was typed', async () => {
    let release: (response: Response) => void = () => undefined;
    installFakeFetch(
      routeWith({
        '/auth/login': () => new Promise<Response>((resolve) => (release = resolve)),
      }),
    );
    render(<SignInPage />);
    type('identifier', 'alex');
    type('password', 'wrong-password');
    fireEvent.click(submitButton());
    await settle();
    expect(submitButton().disabled).toBe(true);
    expect(submitButton().textContent).toBe('Continuing...');

    release(json(401, { code: 'auth.invalid_credentials' }));
    await settle();
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('The username or password is incorrect.');
    expect(field('identifier').value).toBe('alex');
    expect(field('password').value).toBe('wrong-password');
    expect(submitButton().disabled).toBe(false);
    expect(authStore.getState().isAuthenticated).toBe(false);
  });

  test('a successful sign-in stores the session and reports it', async () => {
    const onSignedIn = vi.fn();
    const { calls } = installFakeFetch(routeWith());
    render(<SignInPage onSignedIn={onSignedIn} />);
    type('identifier', 'alex@example.test');
    type('password', 'long-enough');
    fireEvent.click(submitButton());
    await settle();
    expect(calls.find((call) => call.path === '/auth/login')?.body).toEqual({
      identifier: 'alex@example.test',
      password: 'long-enough',
    });
    expect(onSignedIn).toHaveBeenCalledTimes(1);
    expect(authStore.getState().user).toMatchObject({ username: 'alex' });
  });

  test('the reader shows the whole agreement and closes by its button or a click outside', async () => {
    installFakeFetch(routeWith());
    render(<SignInPage />);
    await openRegistration();
    fireEvent.click(
      within(document.querySelectorAll('.auth-legal-item')[0] as HTMLElement).getByText(
        'Open text',
      ),
    );
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Legal');
    expect(dialog.textContent).toContain('Keep your password safe.');
    expect(within(dialog).getByRole('listitem').textContent).toBe('One person per account.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(
      within(document.querySelectorAll('.auth-legal-item')[0] as HTMLElement).getByText(
        'Open text',
      ),
    );
    fireEvent.click(screen.getByRole('dialog'));
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.click(document.querySelector('.auth-legal-modal-shell')!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('sign-in gate', () => {
  test('shows the page while signed out and the children once signed in', async () => {
    installFakeFetch(routeWith());
    render(
      <SignInGate>
        <p>application</p>
      </SignInGate>,
    );
    expect(document.querySelector('.auth-layout')).not.toBeNull();
    expect(screen.queryByText('application')).toBeNull();
    act(() => authStore.getState().setAuth(TEST_USER, makeToken(3600), 'r'));
    expect(screen.getByText('application')).toBeTruthy();
    expect(document.querySelector('.auth-layout')).toBeNull();
  });
});
