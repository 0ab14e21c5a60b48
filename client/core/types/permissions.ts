/** Permission flags the client knows, in the order the rule editor lists them. */
export const PERMISSION_FLAGS = [
  'Administrator',
  'ManageServerSettings',
  'CreateInvites',
  'ManageInvites',
  'CreateChannels',
  'EditChannels',
  'DeleteChannels',
  'ManageChannelOrder',
  'ManageRoles',
  'KickMembers',
  'MuteMembers',
  'MoveMembers',
  'ManageMessages',
  'AddReactions',
  'ManageReactions',
  'ManageCustomEmoji',
  'UseExternalEmoji',
  'BanMembers',
  'TimeoutMembers',
  'ViewChannel',
  'SendMessages',
  'ReadMessageHistory',
  'Connect',
  'Speak',
  'Stream',
] as const;

export type PermissionFlag = (typeof PERMISSION_FLAGS)[number];

export function isPermissionFlag(value: unknown): value is PermissionFlag {
  return typeof value === 'string' && (PERMISSION_FLAGS as readonly string[]).includes(value);
}
