// Operations that message content hands over to other areas of the client: the
// member popout, the media and attachment viewers, saving files to disk and the
// revisions dialog. They are installed at start-up by the areas that own them;
// until then each logs what was asked, so a missing wiring shows in the console.
import { messageApi } from '../../core/api';
import { isDesktopHost } from '../../desktop/hostBridge';

export interface AnchorRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface MemberPopoutRequest {
  serverId: string;
  userId: string;
  anchorRect: AnchorRect;
  source: 'message-mention';
}

/** Result of saving a file: cancelled by the user, or saved (with its path in the desktop host). */
export interface SaveFileResult {
  cancelled: boolean;
  path?: string | null;
}

export interface ContentActions {
  openMemberPopout: (request: MemberPopoutRequest) => void;
  /** Shows a picture or GIF address full size. */
  openMediaViewer: (url: string, fileName: string) => void;
  /** Shows an image attachment full size. */
  openAttachmentViewer: (url: string, fileName: string) => void;
  /** Saves an address to disk (or starts a browser download) under the file name. */
  saveFile: (url: string, fileName: string) => Promise<SaveFileResult>;
  /** Whether saving goes through the desktop host (labels say "Save") or the browser ("Download"). */
  savesToDisk: () => boolean;
  /** The address from which an attachment's file can be fetched now. */
  getAttachmentAccessUrl: (
    channelId: string,
    messageId: string,
    attachmentId: string,
  ) => Promise<string>;
}

const log =
  (what: string) =>
  (...args: unknown[]): void => {
    console.info(`[messaging] ${what} requested with no handler installed:`, ...args);
  };

function defaults(): ContentActions {
  return {
    openMemberPopout: log('member popout'),
    openMediaViewer: log('media viewer'),
    openAttachmentViewer: log('attachment viewer'),
    saveFile: async (url, fileName) => {
      log('file save')(url, fileName);
      return { cancelled: true };
    },
    savesToDisk: isDesktopHost,
    getAttachmentAccessUrl: async (channelId, messageId, attachmentId) =>
      (await messageApi.getAttachmentAccessUrl(channelId, messageId, attachmentId)).url,
  };
}

let actions: ContentActions = defaults();

/** Replaces some of the operations; returns a function that restores the earlier ones. */
export function configureContentActions(next: Partial<ContentActions>): () => void {
  const previous = actions;
  actions = { ...actions, ...next };
  return () => {
    actions = previous;
  };
}

export function contentActions(): ContentActions {
  return actions;
}

export function resetContentActions(): void {
  actions = defaults();
}

export function anchorRectOf(element: Element): AnchorRect {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
}
