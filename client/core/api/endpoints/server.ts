import type {
  Category,
  Channel,
  ChannelReadState,
  Command,
  CustomEmoji,
  Member,
  MemberDirectoryPage,
  Role,
  Server,
  VoiceChannelSnapshot,
} from '../../types';
import { api, segment } from '../client';
import type {
  ChannelLayout,
  CreateChannelRequest,
  DirectInviteResult,
  MemberTimeoutRequest,
  MentionPreference,
  ModerationLogEntry,
  NewReactionRoleBinding,
  PermissionOverride,
  ReactionRoleBinding,
  ServerBan,
  ServerInvite,
  UpdateChannelRequest,
  UpdateRoleRequest,
  UploadFileInfo,
  UploadSession,
} from '../models';

/** Size of a member directory page unless the caller asks otherwise. */
export const MEMBER_DIRECTORY_PAGE_LIMIT = 120;
/** Lifetime of an invite that is not unlimited. */
export const INVITE_LIFETIME_HOURS = 24;

const none = { response: 'none' } as const;

function server(serverId: string): string {
  return `/servers/${segment(serverId)}`;
}

function member(serverId: string, userId: string): string {
  return `${server(serverId)}/members/${segment(userId)}`;
}

function upload(file: UploadFileInfo): UploadFileInfo {
  return { fileName: file.fileName, contentType: file.contentType, size: file.size };
}

export const serverApi = {
  getAll: () => api.get<Server[]>('/servers'),
  getServer: (serverId: string) => api.get<Server>(server(serverId)),
  create: (name: string) => api.post<Server>('/servers', { name: name.trim() }),
  update: (serverId: string, name: string) => api.patch<Server>(server(serverId), { name }),
  /** Sets the custom invite code (trimmed, lower case); null removes it. */
  setVanityCode: (serverId: string, code: string | null) =>
    api.put<Server>(`${server(serverId)}/vanity`, {
      code: code === null ? null : code.trim().toLowerCase(),
    }),
  createIconUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${server(serverId)}/icon/upload-session`, upload(file)),
  finalizeIconUpload: (serverId: string, objectKey: string) =>
    api.post<Server>(`${server(serverId)}/icon/complete`, { objectKey }),
  deleteIcon: (serverId: string) => api.delete<Server>(`${server(serverId)}/icon`),
  createBackgroundUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${server(serverId)}/background/upload-session`, upload(file)),
  finalizeBackgroundUpload: (serverId: string, objectKey: string) =>
    api.post<Server>(`${server(serverId)}/background/complete`, { objectKey }),
  deleteBackground: (serverId: string) => api.delete<Server>(`${server(serverId)}/background`),
  delete: (serverId: string) => api.delete<undefined>(server(serverId), none),
  leave: (serverId: string) => api.delete<undefined>(`${server(serverId)}/membership`, none),

  getChannels: (serverId: string) => api.get<Channel[]>(`${server(serverId)}/channels`),
  getChannelCategories: (serverId: string) =>
    api.get<Category[]>(`${server(serverId)}/channels/categories`),
  createChannel: (serverId: string, request: CreateChannelRequest) =>
    api.post<Channel>(`${server(serverId)}/channels`, {
      name: request.name,
      topic: request.topic ?? null,
      type: request.type,
      categoryId: request.categoryId ?? null,
    }),
  updateChannel: (serverId: string, channelId: string, request: UpdateChannelRequest) =>
    api.patch<Channel>(`${server(serverId)}/channels/${segment(channelId)}`, {
      name: request.name,
      topic: request.topic ?? null,
      ...(request.slowmodeSeconds === undefined
        ? {}
        : { slowmodeSeconds: request.slowmodeSeconds }),
    }),
  deleteChannel: (serverId: string, channelId: string) =>
    api.delete<undefined>(`${server(serverId)}/channels/${segment(channelId)}`, none),
  createCategory: (serverId: string, name: string) =>
    api.post<Category>(`${server(serverId)}/channels/categories`, { name }),
  updateCategory: (serverId: string, categoryId: string, name: string) =>
    api.patch<Category>(`${server(serverId)}/channels/categories/${segment(categoryId)}`, { name }),
  deleteCategory: (serverId: string, categoryId: string) =>
    api.delete<undefined>(`${server(serverId)}/channels/categories/${segment(categoryId)}`, none),
  reorderChannelLayout: (serverId: string, layout: ChannelLayout) =>
    api.put<undefined>(`${server(serverId)}/channels/layout`, layout, none),

  getMembers: (serverId: string) => api.get<Member[]>(`${server(serverId)}/members`),
  /** One page of the member directory; the first page has no cursor. */
  getMemberDirectoryPage: (
    serverId: string,
    options: { limit?: number; cursor?: string | null } = {},
  ) =>
    api.get<MemberDirectoryPage>(`${server(serverId)}/members/directory`, {
      query: {
        limit: options.limit ?? MEMBER_DIRECTORY_PAGE_LIMIT,
        cursor: options.cursor ? options.cursor : undefined,
      },
    }),
  getChannelReadStates: (serverId: string) =>
    api.get<ChannelReadState[]>(`${server(serverId)}/read-states`),
  getRoles: (serverId: string) => api.get<Role[]>(`${server(serverId)}/roles`),
  getCommands: (serverId: string) => api.get<Command[]>(`${server(serverId)}/commands`),

  getEmojis: (serverId: string) => api.get<CustomEmoji[]>(`${server(serverId)}/emojis`),
  createEmojiUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${server(serverId)}/emojis/upload-session`, upload(file)),
  createEmoji: (serverId: string, name: string, objectKey: string, isAnimated: boolean) =>
    api.post<CustomEmoji>(`${server(serverId)}/emojis`, { name, objectKey, isAnimated }),
  updateEmoji: (serverId: string, emojiId: string, name: string) =>
    api.patch<CustomEmoji>(`${server(serverId)}/emojis/${segment(emojiId)}`, { name }),
  deleteEmoji: (serverId: string, emojiId: string) =>
    api.delete<undefined>(`${server(serverId)}/emojis/${segment(emojiId)}`, none),

  createRole: (serverId: string) => api.post<Role>(`${server(serverId)}/roles`, {}),
  updateRole: (serverId: string, roleId: string, request: UpdateRoleRequest) =>
    api.patch<Role>(`${server(serverId)}/roles/${segment(roleId)}`, {
      name: request.name,
      colorHex: request.colorHex,
      permissions: request.permissions,
      displaySeparately: request.displaySeparately,
      mentionable: request.mentionable,
    }),
  deleteRole: (serverId: string, roleId: string) =>
    api.delete<undefined>(`${server(serverId)}/roles/${segment(roleId)}`, none),
  /** `roleIds`: every role id of the server in the new order. */
  reorderRoles: (serverId: string, roleIds: string[]) =>
    api.put<undefined>(`${server(serverId)}/roles/order`, { roleIds }, none),

  /** `roleIds`: the member's complete new set. */
  updateMemberRoles: (serverId: string, userId: string, roleIds: string[]) =>
    api.put<undefined>(`${member(serverId, userId)}/roles`, { roleIds }, none),
  updateMemberMute: (serverId: string, userId: string, isMuted: boolean) =>
    api.put<undefined>(`${member(serverId, userId)}/mute`, { isMuted }, none),
  applyMemberTimeout: (serverId: string, userId: string, request: MemberTimeoutRequest) =>
    api.put<undefined>(
      `${member(serverId, userId)}/timeout`,
      {
        durationMinutes: request.durationMinutes,
        untilUtc: request.untilUtc,
        reason: request.reason,
      },
      none,
    ),
  clearMemberTimeout: (serverId: string, userId: string) =>
    api.delete<undefined>(`${member(serverId, userId)}/timeout`, none),
  applyMemberBan: (serverId: string, userId: string, reason: string | null) =>
    api.put<undefined>(`${member(serverId, userId)}/ban`, { reason, isActive: true }, none),
  clearMemberBan: (serverId: string, userId: string) =>
    api.delete<undefined>(`${member(serverId, userId)}/ban`, none),
  /** Moves a member to another voice channel. */
  moveMemberVoiceChannel: (serverId: string, userId: string, channelId: string) =>
    api.put<undefined>(`${member(serverId, userId)}/voice-channel`, { channelId }, none),
  kickMember: (serverId: string, userId: string) =>
    api.delete<undefined>(member(serverId, userId), none),
  getBans: (serverId: string) => api.get<ServerBan[]>(`${server(serverId)}/bans`),
  getModerationLogs: (serverId: string) =>
    api.get<ModerationLogEntry[]>(`${server(serverId)}/moderation/logs`),

  getChannelPermissions: (serverId: string, channelId: string) =>
    api.get<PermissionOverride[]>(`${server(serverId)}/channels/${segment(channelId)}/permissions`),
  /** Replaces the channel's whole rule list. */
  replaceChannelPermissions: (
    serverId: string,
    channelId: string,
    overrides: PermissionOverride[],
  ) =>
    api.put<undefined>(
      `${server(serverId)}/channels/${segment(channelId)}/permissions`,
      { overrides },
      none,
    ),
  getCategoryPermissions: (serverId: string, categoryId: string) =>
    api.get<PermissionOverride[]>(
      `${server(serverId)}/categories/${segment(categoryId)}/permissions`,
    ),
  /** Replaces the category's whole rule list. */
  replaceCategoryPermissions: (
    serverId: string,
    categoryId: string,
    overrides: PermissionOverride[],
  ) =>
    api.put<undefined>(
      `${server(serverId)}/categories/${segment(categoryId)}/permissions`,
      { overrides },
      none,
    ),
  updateOwnMentionPreference: (serverId: string, mentionsEnabled: boolean) =>
    api.put<MentionPreference>(`${server(serverId)}/membership/mentions`, { mentionsEnabled }),

  getReactionRoleBindings: (serverId: string) =>
    api.get<ReactionRoleBinding[]>(`${server(serverId)}/reaction-roles`),
  createReactionRoleBinding: (serverId: string, binding: NewReactionRoleBinding) =>
    api.post<ReactionRoleBinding>(`${server(serverId)}/reaction-roles`, {
      channelId: binding.channelId,
      messageId: binding.messageId,
      emojiKey: binding.emojiKey,
      roleId: binding.roleId,
    }),
  deleteReactionRoleBinding: (serverId: string, bindingId: string) =>
    api.delete<undefined>(`${server(serverId)}/reaction-roles/${segment(bindingId)}`, none),

  getVoiceState: (serverId: string) =>
    api.get<VoiceChannelSnapshot[]>(`${server(serverId)}/voice-state`),

  /** An invite that lives 24 hours, or one without end. */
  createInvite: (serverId: string, isUnlimited: boolean) =>
    api.post<ServerInvite>(`${server(serverId)}/invites`, {
      expiresInHours: isUnlimited ? null : INVITE_LIFETIME_HOURS,
      isUnlimited,
    }),
  getInvites: (serverId: string) => api.get<ServerInvite[]>(`${server(serverId)}/invites`),
  deleteInvite: (serverId: string, inviteId: string) =>
    api.delete<undefined>(`${server(serverId)}/invites/${segment(inviteId)}`, none),
  /** Sends an invite to a user as a direct message. */
  sendDirectInvite: (serverId: string, targetUserId: string) =>
    api.post<DirectInviteResult>(`${server(serverId)}/invites/direct-messages`, { targetUserId }),
};
