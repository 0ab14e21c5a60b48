// Flag checks over the permission lists the service sends with the records.
// The service evaluates roles and overrides; the client only adds the owner and
// `Administrator` short-cuts.
import type { Channel, Server } from '../../core/types/records';
import type { PermissionFlag } from './flags';

type Maybe<T> = T | null | undefined;

/** Server fields the checks read. */
export type PermissionServer = Pick<Server, 'ownerId' | 'currentUserPermissions'>;

/** Channel fields the checks read; some answers also carry `currentUserPermissions`. */
export type PermissionChannel = Pick<Channel, 'effectivePermissions'> & {
  currentUserPermissions?: unknown;
};

/** Whether a wire list holds the flag; anything but a list holds nothing. */
export function flagListHas(list: unknown, flag: PermissionFlag): boolean {
  return Array.isArray(list) && list.includes(flag);
}

export function isServerOwner(server: Maybe<Pick<Server, 'ownerId'>>, userId: Maybe<string>) {
  return !!server && !!userId && server.ownerId === userId;
}

export function hasServerPermission(
  server: Maybe<PermissionServer>,
  flag: PermissionFlag,
  userId: Maybe<string>,
): boolean {
  if (!server) return false;
  if (isServerOwner(server, userId)) return true;
  const granted = server.currentUserPermissions;
  return flagListHas(granted, 'Administrator') || flagListHas(granted, flag);
}

export function hasChannelPermission(
  server: Maybe<PermissionServer>,
  channel: Maybe<PermissionChannel>,
  flag: PermissionFlag,
  userId: Maybe<string>,
): boolean {
  if (!server || !channel) return false;
  if (isServerOwner(server, userId)) return true;
  const effective = channel.effectivePermissions;
  return flagListHas(effective, 'Administrator') || flagListHas(effective, flag);
}

/** Whether the channel's own list allows the flag, `Administrator` included. */
export function channelAllows(channel: Maybe<PermissionChannel>, flag: PermissionFlag): boolean {
  if (!channel) return false;
  const effective = channel.effectivePermissions;
  return flagListHas(effective, 'Administrator') || flagListHas(effective, flag);
}

/** Moderation of a channel's messages; deliberately without the owner short-cut. */
export function canManageMessagesIn(
  server: Maybe<PermissionServer>,
  channel: Maybe<PermissionChannel>,
): boolean {
  const lists = [channel?.currentUserPermissions, server?.currentUserPermissions];
  return lists.some(
    (list) => flagListHas(list, 'Administrator') || flagListHas(list, 'ManageMessages'),
  );
}

/** Whether any of the flags passes `hasServerPermission`. */
export function hasAnyServerPermission(
  server: Maybe<PermissionServer>,
  flags: readonly PermissionFlag[],
  userId: Maybe<string>,
): boolean {
  return flags.some((flag) => hasServerPermission(server, flag, userId));
}

export type ServerSettingsTab =
  'general' | 'permissions' | 'roles' | 'emojis' | 'moderation' | 'invites';

export const MODERATION_FLAGS: readonly PermissionFlag[] = [
  'ManageRoles',
  'KickMembers',
  'MuteMembers',
  'BanMembers',
  'TimeoutMembers',
];

/** The server settings tab opened first: the first one the user may use, else general. */
export function firstServerSettingsTab(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
): ServerSettingsTab {
  const has = (flags: readonly PermissionFlag[]) => hasAnyServerPermission(server, flags, userId);
  if (has(['ManageServerSettings'])) return 'general';
  if (has(['EditChannels'])) return 'permissions';
  if (has(['ManageRoles'])) return 'roles';
  if (has(['ManageCustomEmoji'])) return 'emojis';
  if (has(MODERATION_FLAGS)) return 'moderation';
  if (has(['ManageInvites', 'CreateInvites'])) return 'invites';
  return 'general';
}

/** The override rule editor is open to `EditChannels` or `ManageRoles`. */
export function canEditPermissionRules(server: Maybe<PermissionServer>, userId: Maybe<string>) {
  return hasAnyServerPermission(server, ['EditChannels', 'ManageRoles'], userId);
}

/** Whether the server list's context menu offers the server settings. */
export function canOpenServerSettingsFromList(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
): boolean {
  return hasAnyServerPermission(server, ['ManageServerSettings', 'ManageRoles'], userId);
}

const SIDEBAR_FLAGS = [
  'ManageServerSettings',
  'ManageRoles',
  'CreateChannels',
  'EditChannels',
  'DeleteChannels',
  'ManageChannelOrder',
  'CreateInvites',
  'ManageInvites',
  'MoveMembers',
] as const satisfies readonly PermissionFlag[];

export type SidebarFlag = (typeof SIDEBAR_FLAGS)[number];

export type SidebarPermissions = Record<SidebarFlag, boolean> & { isOwner: boolean };

/** The flags the channel sidebar gates its actions on, evaluated once per render. */
export function sidebarPermissions(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
): SidebarPermissions {
  const flags = Object.fromEntries(
    SIDEBAR_FLAGS.map((flag) => [flag, hasServerPermission(server, flag, userId)]),
  ) as Record<SidebarFlag, boolean>;
  return { isOwner: isServerOwner(server, userId), ...flags };
}

/** A text channel other than the source that the user may read and write. */
export function isForwardTarget(
  channel: Maybe<PermissionChannel & Pick<Channel, 'id' | 'type'>>,
  sourceChannelId: Maybe<string>,
): boolean {
  if (!channel || channel.type !== 'text' || channel.id === sourceChannelId) return false;
  return channelAllows(channel, 'ViewChannel') && channelAllows(channel, 'SendMessages');
}

/** A text or voice channel the quick switcher may offer. */
export function isSwitcherChannel(
  channel: Maybe<PermissionChannel & Pick<Channel, 'type'>>,
): boolean {
  if (!channel || (channel.type !== 'text' && channel.type !== 'voice')) return false;
  return channelAllows(channel, 'ViewChannel');
}
