import type { CurrentUser, CustomEmoji } from '../../types';
import { api, segment } from '../client';
import type {
  ProfileSummary,
  UpdateMeRequest,
  UploadFileInfo,
  UploadSession,
  UserNote,
} from '../models';

/** The body of `updateMe`: an empty about-me or pronouns text clears the field. */
export function updateMeBody(request: UpdateMeRequest): Record<string, unknown> {
  if ('status' in request) return { status: request.status };
  if ('allowDirectMessagesFromNonFriends' in request) {
    return { allowDirectMessagesFromNonFriends: request.allowDirectMessagesFromNonFriends };
  }
  const aboutMe = request.aboutMe.trim();
  const pronouns = request.pronouns.trim();
  return {
    displayName: request.displayName.trim(),
    ...(aboutMe !== '' ? { aboutMe } : { clearAboutMe: true }),
    ...(pronouns !== '' ? { pronouns } : { clearPronouns: true }),
  };
}

function user(userId: string): string {
  return `/users/${segment(userId)}`;
}

export const userApi = {
  updateMe: (request: UpdateMeRequest) =>
    api.patch<CurrentUser>('/users/me', updateMeBody(request)),
  createAvatarUploadSession: (file: UploadFileInfo) =>
    api.post<UploadSession>('/users/me/avatar/upload-session', {
      fileName: file.fileName,
      contentType: file.contentType,
      size: file.size,
    }),
  finalizeAvatarUpload: (objectKey: string) =>
    api.post<CurrentUser>('/users/me/avatar/complete', { objectKey }),
  deleteAvatar: () => api.delete<CurrentUser>('/users/me/avatar'),
  /** Custom emoji the user can use in conversations. */
  getEmojis: () => api.get<CustomEmoji[]>('/users/me/emojis'),
  getProfileSummary: (userId: string) => api.get<ProfileSummary>(`${user(userId)}/profile`),
  getNote: (userId: string) => api.get<UserNote>(`${user(userId)}/note`),
  saveNote: (userId: string, content: string) =>
    api.put<UserNote>(`${user(userId)}/note`, { content: content.trim() }),
};
