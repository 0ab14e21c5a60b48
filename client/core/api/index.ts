export {
  api,
  buildUrl,
  request,
  type HttpMethod,
  type QueryValue,
  type RequestOptions,
} from './client';
export { authorizedFetch, type AuthorizedFetchSettings } from './authorizedFetch';
export {
  API_ERROR_CODES,
  ApiError,
  isAbortError,
  isApiError,
  type ApiErrorBody,
  type ApiErrorKind,
} from './errors';
export { getApiErrorText } from './errorText';
export { configureApiHooks, type ApiHooks } from './hooks';
export { getAccessToken, isTokenExpiring, sharedRefresh, type AccessTokenOptions } from './tokens';
export * from './models';
export { authApi } from './endpoints/auth';
export { legalApi } from './endpoints/legal';
export { serverApi, MEMBER_DIRECTORY_PAGE_LIMIT, INVITE_LIFETIME_HOURS } from './endpoints/server';
export { inviteApi } from './endpoints/invite';
export { userApi, updateMeBody } from './endpoints/user';
export { friendsApi } from './endpoints/friends';
export { conversationApi, MESSAGE_PAGE_LIMIT } from './endpoints/conversation';
export {
  messageApi,
  mutedUntilValue,
  ENDLESS_MUTE_MS,
  MESSAGE_CONTEXT_SIZE,
} from './endpoints/message';
export { linkPreviewApi } from './endpoints/linkPreview';
export {
  notificationApi,
  toUnreadCount,
  type NotificationCenterSnapshot,
} from './endpoints/notification';
