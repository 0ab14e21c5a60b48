import type { SessionGrant } from '../../session/storedSession';
import { readStoredRefreshToken } from '../../session/storedSession';
import { api, segment } from '../client';
import type { AuthSession, RegisterRequest } from '../models';
import { expectSessionGrant } from './shared';

/** The header that lets the service tell the current session apart; absent without a refresh token. */
function refreshTokenHeader(): Record<string, string> {
  const token = readStoredRefreshToken();
  return token ? { 'X-Refresh-Token': token } : {};
}

// A 401 from these calls rejects the credentials; it must not end a session.
const signIn = { signIn: true } as const;

export const authApi = {
  register: async (request: RegisterRequest): Promise<SessionGrant> => {
    const displayName = request.displayName?.trim() ?? '';
    const body = {
      username: request.username,
      ...(displayName !== '' ? { displayName } : {}),
      email: request.email,
      password: request.password,
      acceptedLegalDocuments: request.acceptedLegalDocuments.map(({ slug, version }) => ({
        slug,
        version,
      })),
    };
    return expectSessionGrant(await api.post<unknown>('/auth/register', body, signIn));
  },

  login: async (identifier: string, password: string): Promise<SessionGrant> =>
    expectSessionGrant(await api.post<unknown>('/auth/login', { identifier, password }, signIn)),

  exchangeHandoff: async (code: string): Promise<SessionGrant> =>
    expectSessionGrant(await api.post<unknown>('/auth/handoff/exchange', { code }, signIn)),

  getSessions: () => api.get<AuthSession[]>('/auth/sessions', { headers: refreshTokenHeader() }),

  revokeSession: (sessionId: string) =>
    api.delete<undefined>(`/auth/sessions/${segment(sessionId)}`, { response: 'none' }),

  revokeOtherSessions: () =>
    api.post<undefined>(
      '/auth/sessions/revoke-others',
      {},
      { headers: refreshTokenHeader(), response: 'none' },
    ),
};
