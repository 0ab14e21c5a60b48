// The card of a link preview, in messages and above the composer.
import type { KeyboardEvent, MouseEvent } from 'react';
import type { LinkPreview } from '../../core/types';
import '@assets/styles/messaging-content.css';
import { LinkIcon } from './icons';
import { requestLinkOpen } from './linkOpen';
import { loadableAddress } from './safeAddress';

// These texts are fixed and not in the text tables.
export const LINK_PREVIEW_TEXTS = {
  externalSite: 'Harici bağlantı',
  loadingTitle: 'Bağlantı önizlemesi hazırlanıyor',
  loadingDescription: 'Sayfa bilgileri yükleniyor...',
  dismiss: 'Bağlantı önizlemesini gizle',
} as const;

export interface LinkPreviewCardProps {
  /** The previewed address. */
  url: string | null | undefined;
  preview?: LinkPreview | null;
  loading?: boolean;
  /** Makes the card dismissible; called without opening the link. */
  onDismiss?: () => void;
}

/** The address's host name without a leading `www.`, or null when it does not parse. */
export function displayHost(address: string): string | null {
  try {
    const host = new URL(address).hostname.replace(/^www\./i, '');
    return host === '' ? null : host;
  } catch {
    return null;
  }
}

export function linkPreviewSiteLine(address: string, preview?: LinkPreview | null): string {
  return preview?.siteName?.trim() || displayHost(address) || LINK_PREVIEW_TEXTS.externalSite;
}

export function LinkPreviewCard({
  url,
  preview,
  loading = false,
  onDismiss,
}: LinkPreviewCardProps) {
  const address = url ?? preview?.url ?? '';
  if (!address && !loading) return null;
  const site = linkPreviewSiteLine(address, preview);
  const title = loading ? LINK_PREVIEW_TEXTS.loadingTitle : preview?.title?.trim() || site;
  const description = loading
    ? LINK_PREVIEW_TEXTS.loadingDescription
    : preview?.description?.trim() || null;
  const image = loadableAddress(preview?.imageUrl);

  const open = () => {
    if (address) requestLinkOpen(address, title);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  const dismiss = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    onDismiss?.();
  };

  return (
    <div
      className={loading ? 'link-preview-card is-loading' : 'link-preview-card'}
      role="button"
      tabIndex={0}
      onClick={open}
      onKeyDown={onKeyDown}
    >
      <div className="link-preview-card-media">
        {image ? (
          <img src={image} alt="" loading="lazy" draggable={false} />
        ) : (
          <span className="link-preview-card-placeholder">
            <LinkIcon />
          </span>
        )}
      </div>
      <div className="link-preview-card-body">
        <span className="link-preview-card-site">{site}</span>
        <span className="link-preview-card-title">{title}</span>
        {description ? <span className="link-preview-card-description">{description}</span> : null}
        {address ? <span className="link-preview-card-url">{address}</span> : null}
      </div>
      {onDismiss ? (
        <button
          type="button"
          className="link-preview-card-dismiss"
          aria-label={LINK_PREVIEW_TEXTS.dismiss}
          onClick={dismiss}
          onKeyDown={(event) => event.stopPropagation()}
        >
          ×
        </button>
      ) : null}
    </div>
  );
}
