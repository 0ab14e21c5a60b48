import type { Server } from '../../types';
import { api, segment } from '../client';
import type { InvitePreview } from '../models';

export const inviteApi = {
  get: (code: string) => api.get<InvitePreview>(`/invites/${segment(code)}`),
  /** Joins the server of the invite and answers that server. */
  join: (code: string) => api.post<Server>(`/invites/${segment(code)}/join`),
};
