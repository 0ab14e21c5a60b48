// Pieces of the chat panel that other areas of the client provide: the row's
// hover actions, edit box and reactions, polls, the pins and search panels, the member
// popout and actions menu, and the composer's poll, GIF and voice tools. Each
// is installed at start-up by the area that owns it; until then the panel
// simply goes without it (actions log what was asked).
import type { ComponentType, ReactNode } from 'react';
import type { ChannelMessage } from '../../core/types';
import type { AnchorRect } from '../content/contentActions';

export interface MessageRowContext {
  message: ChannelMessage;
  channelId: string;
  serverId: string | null;
  canManageMessages: boolean;
  canReact: boolean;
  canManageReactions: boolean;
  onPinsChanged: () => void;
}

export interface PanelToolProps {
  channelId: string;
  serverId: string;
}

export interface PanelOverlayProps extends PanelToolProps {
  open: boolean;
  onClose: () => void;
}

export interface SearchFieldProps extends PanelToolProps {
  query: string;
  onQueryChange: (query: string) => void;
  /** Empties the field and the author filter. */
  onClear: () => void;
}

export interface SearchPanelProps extends PanelOverlayProps {
  query: string;
  /** The user whose messages alone are searched; null for everyone. */
  authorId: string | null;
  onAuthorChange: (authorId: string | null) => void;
}

export interface ComposerToolProps {
  channelId: string;
  disabled: boolean;
  /** Hands a finished recording (or other file) to the attachment queue. */
  addFiles: (files: File[]) => void;
}

export interface ChatExtensions {
  renderRowActions?: (context: MessageRowContext) => ReactNode;
  renderReactions?: (context: MessageRowContext) => ReactNode;
  renderPoll?: (context: MessageRowContext) => ReactNode;
  /**
   * Draws the bubble it is given, or the edit box in its place while the
   * message is being edited; without it the row shows the bubble as is.
   */
  renderEditable?: (context: MessageRowContext, bubble: ReactNode) => ReactNode;
  /** Opens the revisions dialog of an edited message. */
  showRevisions?: (context: MessageRowContext) => void;
  PinsToggle?: ComponentType<PanelToolProps & { open: boolean; onToggle: () => void }>;
  /** `refreshKey` changes whenever a row pinned or unpinned a message. */
  PinsPanel?: ComponentType<PanelOverlayProps & { refreshKey: number }>;
  SearchField?: ComponentType<SearchFieldProps>;
  SearchPanel?: ComponentType<SearchPanelProps>;
  PollComposer?: ComponentType<{ channelId: string; open: boolean; onClose: () => void }>;
  /** Present only when a GIF provider is configured. */
  GifPicker?: ComponentType<{
    channelId: string;
    onClose: () => void;
    /** Runs a send under the composer's sending count (the picker has closed by then). */
    trackSending?: (work: () => Promise<void>) => Promise<void>;
  }>;
  VoiceMessageButton?: ComponentType<ComposerToolProps>;
  openMemberPopout: (request: {
    serverId: string;
    userId: string;
    anchorRect: AnchorRect;
    source: 'message-author';
  }) => void;
  openMemberActionsMenu: (request: {
    serverId: string;
    userId: string;
    message: ChannelMessage;
    x: number;
    y: number;
  }) => void;
}

const log =
  (what: string) =>
  (...args: unknown[]): void => {
    console.info(`[messaging] ${what} requested with no handler installed:`, ...args);
  };

function defaults(): ChatExtensions {
  return {
    openMemberPopout: log('member popout'),
    openMemberActionsMenu: log('member actions menu'),
  };
}

let extensions: ChatExtensions = defaults();

/** Installs some of the pieces; returns a function that restores the earlier ones. */
export function configureChatExtensions(next: Partial<ChatExtensions>): () => void {
  const previous = extensions;
  extensions = { ...extensions, ...next };
  return () => {
    extensions = previous;
  };
}

export function chatExtensions(): ChatExtensions {
  return extensions;
}

export function resetChatExtensions(): void {
  extensions = defaults();
}
