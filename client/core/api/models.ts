// Records that only travel through the REST API: request bodies and the
// answers of calls whose records the stores do not hold.
import type {
  ChannelMessage,
  ConversationMessage,
  CustomEmoji,
  Id,
  LinkPreview,
  IsoTime,
  PermissionFlag,
  Presence,
  VoiceParticipantEntry,
} from '../types';

export type { SessionGrant } from '../session/storedSession';

/** One signed-in session of the account (the security screen). */
export interface AuthSession {
  id: Id;
  deviceLabel: string | null;
  userAgent: string | null;
  ipAddress: string | null;
  lastSeenAt: IsoTime;
  isCurrent: boolean;
}

export interface LegalAcceptance {
  slug: string;
  version: string;
}

export interface RegisterRequest {
  username: string;
  /** Left out of the request when blank. */
  displayName?: string;
  email: string;
  password: string;
  acceptedLegalDocuments: LegalAcceptance[];
}

export interface LegalDocumentSection {
  title: string;
  paragraphs: string[];
  bullets?: string[] | null;
}

export interface LegalDocument {
  slug: string;
  version: string;
  title: string;
  summary: string;
  eyebrow: string;
  updatedAt: string;
  requiredForRegistration: boolean;
  sections: LegalDocumentSection[];
}

export interface LegalCatalog {
  documents: LegalDocument[];
}

/** What the service needs to know about a file before it issues an upload. */
export interface UploadFileInfo {
  fileName: string;
  contentType: string;
  size: number;
}

/** A presigned POST form issued by the service. */
export interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
  publicUrl: string;
}

/** The address and access token of a LiveKit room, with the user's rights in it. */
export interface VoiceJoinGrant {
  token: string;
  url: string;
  participants: VoiceParticipantEntry[];
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
}

export interface MessagePage<M> {
  /** Oldest first. */
  messages: M[];
  hasMore: boolean;
  oldestId: Id | null;
}

export interface MessageContext<M> {
  messages: M[];
  hasOlder: boolean;
  messageId: Id;
}

export type ChannelMessagePage = MessagePage<ChannelMessage>;
export type ConversationMessagePage = MessagePage<ConversationMessage>;

export interface PageRequest {
  /** Message id; left out for the newest page. */
  before?: Id | null;
  /** 50 unless given. */
  limit?: number;
}

export interface ChannelLayout {
  categories: { id: Id; position: number }[];
  channels: { id: Id; categoryId: Id | null; position: number }[];
}

export interface CreateChannelRequest {
  name: string;
  topic?: string | null;
  type: 'text' | 'voice';
  categoryId?: Id | null;
}

export interface UpdateChannelRequest {
  name: string;
  topic?: string | null;
  /** Text channels only. */
  slowmodeSeconds?: number;
}

export interface UpdateRoleRequest {
  name: string;
  colorHex: string | null;
  permissions: PermissionFlag[];
  displaySeparately: boolean;
  mentionable: boolean;
}

export interface MemberTimeoutRequest {
  durationMinutes: number | null;
  untilUtc: IsoTime | null;
  reason: string | null;
}

export interface ServerBan {
  id: Id;
  userId: Id;
  username: string;
  displayName: string;
  reason: string | null;
  isActive: boolean;
  liftedAt: IsoTime | null;
  createdAt: IsoTime;
  actorDisplayName: string | null;
}

export interface ModerationLogEntry {
  id: Id;
  actionType: string;
  actorDisplayName: string | null;
  targetDisplayName: string | null;
  reason: string | null;
  createdAt: IsoTime;
}

export type PermissionTargetType = 'Everyone' | 'Role' | 'Member';

/** One permission rule on a category or a channel. */
export interface PermissionOverride {
  targetType: PermissionTargetType;
  targetRoleId: Id | null;
  targetUserId: Id | null;
  allowPermissions: PermissionFlag[];
  denyPermissions: PermissionFlag[];
}

export interface MentionPreference {
  userId: Id;
  mentionsEnabled: boolean;
}

export interface ReactionRoleBinding {
  id: Id;
  channelId: Id;
  messageId: Id;
  emojiKey: string;
  roleId: Id;
}

export type NewReactionRoleBinding = Omit<ReactionRoleBinding, 'id'>;

export interface ServerInvite {
  id: Id;
  code: string;
  expiresAt: IsoTime | null;
  maxUses: number | null;
  useCount: number;
  creatorDisplayName: string | null;
  createdAt: IsoTime;
}

export interface DirectInviteResult {
  invite: ServerInvite;
  conversationId: Id;
}

export interface InvitePreview {
  serverId: Id;
  serverName: string;
  serverIconUrl: string | null;
  memberCount: number;
  useCount: number;
  expiresAt: IsoTime | null;
}

/** The three kinds of change `updateMe` makes, one at a time. */
export type UpdateMeRequest =
  | { status: Presence }
  | { displayName: string; aboutMe: string; pronouns: string }
  | { allowDirectMessagesFromNonFriends: boolean };

export interface MutualServer {
  serverId: Id;
  name: string;
  iconUrl: string | null;
  memberCount: number;
}

export interface MutualFriend {
  userId: Id;
  displayName: string;
  username: string;
  avatarUrl: string | null;
}

export interface ProfileSummary {
  userId: Id;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: string;
  isCurrentUser: boolean;
  isBot: boolean;
  isFriend: boolean;
  friendsSince: IsoTime | null;
  directConversationId: Id | null;
  mutualServers: MutualServer[];
  mutualFriends: MutualFriend[];
}

export interface UserNote {
  content: string | null;
}

/** A reaction is either a custom emoji or a unicode emoji. */
export type ReactionEmoji = { customEmojiId: Id } | { unicodeEmoji: string };

export interface ReactionUser {
  userId: Id;
  displayName: string;
  username: string;
  avatarUrl: string | null;
  isCurrentUser: boolean;
}

export interface ReactionDetail {
  key: string;
  kind: 'unicode' | 'custom';
  unicodeEmoji: string | null;
  customEmoji: CustomEmoji | null;
  users: ReactionUser[];
}

export interface ReactionDetails {
  reactions: ReactionDetail[];
}

export interface MessageRevision {
  id: Id;
  content: string;
  capturedAt: IsoTime;
}

export interface AttachmentReference {
  objectKey: string;
  fileName: string;
}

export interface PollDraft {
  question: string;
  options: string[];
  multipleChoice: boolean;
  durationHours: number | null;
}

export interface SendChannelMessageRequest {
  content: string;
  replyToMessageId?: Id | null;
  attachments?: AttachmentReference[];
  /** Only when the composer shows a preview. */
  linkPreview?: LinkPreview | null;
  /** Only when the user dismissed the preview. */
  suppressLinkPreview?: boolean;
  poll?: PollDraft;
}

export interface SendConversationMessageRequest {
  content: string;
  linkPreview?: LinkPreview | null;
  suppressLinkPreview?: boolean;
}

export interface MessageSearchOptions {
  q: string;
  authorId?: Id | null;
  beforeMessageId?: Id | null;
  limit?: number | null;
}

export type NotificationLevel = 'Default' | 'AllMessages' | 'MentionsOnly' | 'Nothing';

/** A channel mute: until a time, without end, or lifted (null). */
export type ChannelMuteUntil = IsoTime | 'forever' | null;
