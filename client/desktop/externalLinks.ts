// Web addresses the user clicks: confirmed in a dialog first, then opened in
// the system's browser (never in the client's own web view).
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../core/stores/bindHook';
import { invokeHost, isDesktopHost } from './hostBridge';

export const ONLY_WEB_LINKS = 'Yalnızca http veya https bağlantıları açılabilir.';

export interface PendingLink {
  title: string | null;
  url: string;
  host: string | null;
}

export interface LinkOpenStore {
  pendingLink: PendingLink | null;
  /** Replaces any link still waiting for confirmation. */
  requestLinkOpen: (link: PendingLink) => void;
  clearPendingLink: () => void;
}

export function createLinkOpenStore() {
  return createStore<LinkOpenStore>()((set, get) => ({
    pendingLink: null,
    requestLinkOpen: (link) => set({ pendingLink: link }),
    clearPendingLink: () => {
      if (get().pendingLink !== null) set({ pendingLink: null });
    },
  }));
}

export const linkOpenStore = createLinkOpenStore();
export const useLinkOpenStore = bindHook(linkOpenStore);

function parse(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/** An absolute http: or https: address. */
export function isOpenableUrl(url: string): boolean {
  const parsed = parse(url);
  return parsed !== null && (parsed.protocol === 'http:' || parsed.protocol === 'https:');
}

/** Asks the user to confirm opening `url`; any address that is not http(s) is ignored. */
export function requestExternalLink(url: string, title?: string | null): void {
  if (!/^https?:/i.test(url.trim()) || !isOpenableUrl(url)) return;
  const parsed = parse(url);
  const trimmedTitle = title?.trim() ?? '';
  linkOpenStore.getState().requestLinkOpen({
    title: trimmedTitle === '' ? null : trimmedTitle,
    url,
    host: parsed ? parsed.hostname.replace(/^www\./i, '') || null : null,
  });
}

/** Opens `url` in the system's browser, or a new tab outside the host; throws on failure. */
export async function openExternalLink(url: string): Promise<void> {
  if (!isOpenableUrl(url)) throw new Error(ONLY_WEB_LINKS);
  if (isDesktopHost()) {
    await invokeHost('open_external_url', { url });
    return;
  }
  // With noopener the browser returns no window object even when the tab
  // opened, so the result says nothing about a blocked pop-up; the new tab
  // has no way back to this page either way.
  const opened = window.open(url, '_blank', 'noopener,noreferrer');
  if (opened) opened.opener = null;
}
