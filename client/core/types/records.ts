// Records exchanged with the service, with the field names of the wire.
// Records may carry more fields than declared here; stores copy records with
// spreads so such fields survive untouched.
import type { PermissionFlag } from './permissions';
import type { Presence, WirePresence } from './presence';

/** Canonical 36-character UUID text; compared as text. */
export type Id = string;
/** ISO 8601 UTC time stamp text. */
export type IsoTime = string;

export interface CurrentUser {
  id: Id;
  username: string;
  displayName: string;
  email: string;
  avatarUrl: string | null;
  bannerUrl: string | null;
  aboutMe: string | null;
  pronouns: string | null;
  status: Presence;
  isPlatformAdmin: boolean;
  allowDirectMessagesFromNonFriends: boolean;
}

export interface Server {
  id: Id;
  name: string;
  iconUrl?: string | null;
  backgroundUrl?: string | null;
  ownerId: Id;
  memberCount: number;
  vanityCode?: string | null;
  createdAt: IsoTime;
  currentUserPermissions: PermissionFlag[];
}

export interface Category {
  id: Id;
  serverId: Id;
  name: string;
  position: number;
}

/** `text` or `voice`; any other value makes a channel neither. */
export type ChannelType = 'text' | 'voice' | (string & Record<never, never>);

export interface Channel {
  id: Id;
  serverId: Id;
  categoryId?: Id | null;
  name: string;
  topic?: string | null;
  type: ChannelType;
  position: number;
  slowmodeSeconds: number;
  effectivePermissions: PermissionFlag[];
}

export interface Member {
  userId: Id;
  username: string;
  displayName: string;
  nickname?: string | null;
  avatarUrl?: string | null;
  status: WirePresence;
  roleIds: Id[];
  isMuted: boolean;
  isTextMuted: boolean;
  timedOutUntil?: IsoTime | null;
  mentionsEnabled: boolean;
  joinedAt: IsoTime;
  isBot: boolean;
}

export interface MemberDirectoryPage {
  members: Member[];
  nextCursor: string | null;
}

export interface MemberDirectoryState {
  nextCursor: string | null;
  loading: boolean;
}

export interface Role {
  id: Id;
  name: string;
  colorHex?: string | null;
  position: number;
  permissions: PermissionFlag[];
  displaySeparately: boolean;
  mentionable: boolean;
  isSystemDefault: boolean;
}

/** Colour shown for a role without one. */
export const DEFAULT_ROLE_COLOR = '#5c6578';

export interface Command {
  id: Id;
  name: string;
  description: string;
  botDisplayName: string;
}

export interface CustomEmoji {
  id: Id;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
  isExternal: boolean;
}

export interface ReplyReference {
  /** The answered message; the reference jumps to it when the service names it. */
  messageId?: Id | null;
  authorId: Id;
  authorDisplayName: string;
  authorAvatarUrl?: string | null;
  content: string;
  isDeleted: boolean;
}

export interface ForwardedFrom {
  channelName?: string | null;
  authorDisplayName?: string | null;
}

export interface Attachment {
  id: Id;
  fileName: string;
  url: string;
  contentType: string;
  sizeBytes: number;
  isImage: boolean;
}

export interface LinkPreview {
  url: string;
  title?: string | null;
  description?: string | null;
  siteName?: string | null;
  imageUrl?: string | null;
}

export interface PollOption {
  id: Id;
  label: string;
  voteCount: number;
  votedByCurrentUser: boolean;
}

export interface Poll {
  question: string;
  options: PollOption[];
  multipleChoice: boolean;
  closesAt?: IsoTime | null;
  isClosed: boolean;
  totalVoters: number;
}

export interface Reaction {
  key: string;
  kind: 'unicode' | 'custom';
  unicodeEmoji?: string | null;
  customEmoji?: CustomEmoji | null;
  count: number;
  reactedByCurrentUser: boolean;
}

/** Fields shared by channel and conversation messages. */
export interface MessageBase {
  id: Id;
  authorId: Id;
  authorDisplayName: string;
  authorAvatarUrl?: string | null;
  /** Set by the client when a profile update arrives. */
  authorUsername?: string;
  content: string;
  createdAt: IsoTime;
  editedAt?: IsoTime | null;
  pinnedAt?: IsoTime | null;
  isDeleted: boolean;
  replyTo?: ReplyReference | null;
  forwardedFrom?: ForwardedFrom | null;
  attachments: Attachment[];
  linkPreview?: LinkPreview | null;
  poll?: Poll | null;
  reactions: Reaction[];
}

export interface ChannelMessage extends MessageBase {
  channelId: Id;
}

export interface ConversationMessage extends MessageBase {
  conversationId: Id;
}

/** The author fields that a profile update changes on messages. */
export interface AuthorProfilePatch {
  authorDisplayName?: string;
  authorAvatarUrl?: string | null;
  authorUsername?: string;
}

export interface ConversationMember {
  userId: Id;
  username: string;
  displayName: string;
  avatarUrl?: string | null;
  status: WirePresence;
  isOwner: boolean;
}

export interface ConversationLastMessage {
  authorId: Id;
  authorDisplayName: string;
  authorAvatarUrl?: string | null;
  content: string;
  authorUsername?: string;
}

export interface ConversationSummary {
  id: Id;
  type: 'direct' | 'group';
  name?: string | null;
  members: ConversationMember[];
  lastMessage?: ConversationLastMessage | null;
  lastMessageAt?: IsoTime | null;
  updatedAt: IsoTime;
}

export interface UserCard {
  userId: Id;
  username: string;
  displayName: string;
  avatarUrl?: string | null;
}

export interface UserCardWithStatus extends UserCard {
  status: WirePresence;
}

export interface Friend extends UserCardWithStatus {
  directConversationId?: Id | null;
  friendsSince: IsoTime;
}

export interface FriendRequest {
  friendshipId: Id;
  user: UserCardWithStatus;
  createdAt: IsoTime;
}

export interface FriendsOverview {
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: UserCard[];
  blockedByUsers: UserCard[];
}

export type RelationshipState =
  'none' | 'friends' | 'incoming' | 'outgoing' | 'rejected' | 'blocked';

export interface UserSearchResult extends UserCardWithStatus {
  relationshipState: RelationshipState;
  friendshipId?: Id | null;
}

/** The profile fields that a profile update changes on user records. */
export interface UserProfilePatch {
  displayName?: string;
  avatarUrl?: string | null;
  username?: string;
}

export interface ChannelReadState {
  channelId: Id;
  unreadCount: number;
  firstUnreadAt?: IsoTime | null;
  firstUnreadMessageId?: Id | null;
  lastReadAt?: IsoTime | null;
  lastReadMessageId?: Id | null;
}

export interface TypingEntry {
  /** The channel or conversation in which the user types. */
  channelId: Id;
  userId: Id;
  username: string;
  displayName: string;
}

export interface JumpTarget {
  /** Absent for jumps inside the channel on screen. */
  serverId?: Id;
  channelId: Id;
  messageId: Id;
  source: 'notification' | 'reply';
}

export type ToastType = 'success' | 'error' | 'info';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
}

/** A person chosen in the social workspace, derived from friends and members. */
export interface SocialContact {
  userId: Id;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  directConversationId: Id | null;
  friendsSince: IsoTime | null;
  isFriend: boolean;
  sharedServers: Server[];
  sharedServerLabel: string;
}

export type Workspace = 'server' | 'friends';

export type RealtimeStatus = 'disconnected' | 'connecting' | 'connected' | 'error';
