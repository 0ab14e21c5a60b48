// The preview of the first link in a draft: resolved 350 ms after the link
// last changed, cancelled by any newer change, and dismissible per link.
// Used by the channel composer and the conversation composer.
import { useEffect, useRef, useState } from 'react';
import { linkPreviewApi } from '../../core/api';
import type { LinkPreview } from '../../core/types';
import { isWebAddress, linkPattern, trimLinkMatch } from '../content/grammar';

export const LINK_PREVIEW_DELAY_MS = 350;

export interface DraftLinkOptions {
  /** A draft that starts with `/` is a command and has no link. */
  commandsStartWithSlash?: boolean;
}

/** The draft's link: the first match of the link pattern that is a web address after trimming. */
export function draftLink(text: string, options: DraftLinkOptions = {}): string | null {
  if (options.commandsStartWithSlash && text.trimStart().startsWith('/')) return null;
  for (const match of text.matchAll(linkPattern())) {
    const { link } = trimLinkMatch(match[0]);
    if (isWebAddress(link)) return link;
  }
  return null;
}

export interface LinkPreviewState {
  link: string | null;
  preview: LinkPreview | null;
  loading: boolean;
  /** The current link was dismissed by the user. */
  dismissed: boolean;
}

export type ResolvePreview = (url: string, signal: AbortSignal) => Promise<LinkPreview | null>;

export class PendingLinkPreview {
  private link: string | null = null;
  private dismissedLink: string | null = null;
  private preview: LinkPreview | null = null;
  private loading = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private request: AbortController | null = null;

  constructor(
    private readonly resolve: ResolvePreview,
    private readonly onChange: (state: LinkPreviewState) => void,
    private readonly delayMs: number = LINK_PREVIEW_DELAY_MS,
  ) {}

  state(): LinkPreviewState {
    return {
      link: this.link,
      preview: this.preview,
      loading: this.loading,
      dismissed: this.link !== null && this.link === this.dismissedLink,
    };
  }

  /** The draft's link is now `link` (or none). */
  setLink(link: string | null): void {
    if (link === this.link) return;
    this.cancel();
    this.link = link;
    this.preview = null;
    this.loading = false;
    if (link === null) {
      this.dismissedLink = null;
    } else if (link !== this.dismissedLink) {
      this.timer = setTimeout(() => this.start(link), this.delayMs);
    }
    this.emit();
  }

  dismiss(): void {
    if (this.link === null) return;
    this.cancel();
    this.dismissedLink = this.link;
    this.preview = null;
    this.loading = false;
    this.emit();
  }

  dispose(): void {
    this.cancel();
  }

  private start(link: string): void {
    this.timer = null;
    const request = new AbortController();
    this.request = request;
    this.loading = true;
    this.emit();
    const finish = (preview: LinkPreview | null) => {
      // A newer draft took over: this answer is stale.
      if (request.signal.aborted || this.request !== request) return;
      this.request = null;
      this.preview = preview;
      this.loading = false;
      this.emit();
    };
    this.resolve(link, request.signal).then(
      (preview) => finish(preview ?? null),
      () => finish(null),
    );
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.request?.abort();
    this.request = null;
  }

  private emit(): void {
    this.onChange(this.state());
  }
}

const resolveWithApi: ResolvePreview = (url, signal) => linkPreviewApi.resolve(url, signal);

export interface DraftLinkPreview extends LinkPreviewState {
  dismiss: () => void;
  /** Whether a card shows above the text box. */
  visible: boolean;
}

export function useDraftLinkPreview(
  text: string,
  options: DraftLinkOptions = {},
  resolve: ResolvePreview = resolveWithApi,
): DraftLinkPreview {
  const [state, setState] = useState<LinkPreviewState>({
    link: null,
    preview: null,
    loading: false,
    dismissed: false,
  });
  const controllerRef = useRef<PendingLinkPreview | null>(null);
  useEffect(() => {
    const controller = new PendingLinkPreview(resolve, setState);
    controllerRef.current = controller;
    return () => {
      controller.dispose();
      if (controllerRef.current === controller) controllerRef.current = null;
    };
  }, [resolve]);
  const link = draftLink(text, options);
  useEffect(() => {
    controllerRef.current?.setLink(link);
  }, [link, resolve]);
  return {
    ...state,
    dismiss: () => controllerRef.current?.dismiss(),
    visible: !state.dismissed && state.link !== null && (state.loading || state.preview !== null),
  };
}
