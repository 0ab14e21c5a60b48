// Full-size views of images, from which the user saves them.
import { useEffect, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import '@assets/styles/desktop.css';
import { useI18n } from '../core/i18n';
import { toast } from '../core/stores/toastStore';
import type { Attachment } from '../core/types';
import { formatFileSize } from '../messaging/content/formatFileSize';
import { contentActions } from '../messaging/content/contentActions';
import { saveFileFromUrl, type SaveResult } from './fileTransfer';
import { isDesktopHost } from './hostBridge';

/** Keeps the page from scrolling while a viewer is open. */
function useLockedBodyScroll(): void {
  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);
}

function useEscapeToClose(onClose: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);
}

/** Runs one save at a time and reports it with the viewers' toasts. */
function useSave(describeError: (error: unknown) => string) {
  const { t } = useI18n();
  const [saving, setSaving] = useState(false);
  const run = async (save: () => Promise<SaveResult>) => {
    if (saving) return;
    setSaving(true);
    try {
      const result = await save();
      if (result.cancelled) return;
      toast.success(result.path ? t('chat.fileSaved') : t('chat.downloadStarted'));
    } catch (error) {
      toast.error(describeError(error));
    } finally {
      setSaving(false);
    }
  };
  return { saving, run };
}

interface FrameProps {
  label: string;
  title: string;
  size?: string;
  saving: boolean;
  onSave: () => void;
  onClose: () => void;
  children: ReactNode;
}

function ViewerFrame({ label, title, size, saving, onSave, onClose, children }: FrameProps) {
  const { t } = useI18n();
  useLockedBodyScroll();
  useEscapeToClose(onClose);
  const saveLabel = saving
    ? t('chat.savingFile')
    : isDesktopHost()
      ? t('common.save')
      : t('common.download');
  return createPortal(
    <div
      className="image-preview-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label={label}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="image-preview-toolbar">
        <span className="image-preview-name" title={title}>
          {title}
        </span>
        {size && <span className="image-preview-size">{size}</span>}
        <button type="button" className="image-preview-download" onClick={onSave} disabled={saving}>
          {saveLabel}
        </button>
        <button
          type="button"
          className="image-preview-close"
          aria-label={t('chat.imagePreviewClose')}
          title={t('chat.imagePreviewClose')}
          onClick={onClose}
        >
          ×
        </button>
      </div>
      <div
        className="image-preview-stage"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

export interface AttachmentImageViewerProps {
  channelId: string;
  messageId: string;
  attachment: Attachment;
  onClose: () => void;
}

/** An image attachment of a channel message, full size. */
export function AttachmentImageViewer({
  channelId,
  messageId,
  attachment,
  onClose,
}: AttachmentImageViewerProps) {
  const { t } = useI18n();
  // The address answered for one attachment; a stale answer is never shown.
  const key = `${channelId}/${messageId}/${attachment.id}`;
  const [resolved, setResolved] = useState<{ key: string; url: string } | null>(null);
  const address = resolved?.key === key ? resolved.url : null;
  const { saving, run } = useSave((error) =>
    error instanceof Error && error.message ? error.message : t('chat.fileSaveFailed'),
  );

  useEffect(() => {
    let current = true;
    const show = (url: string) => {
      if (current) setResolved({ key, url });
    };
    contentActions()
      .getAttachmentAccessUrl(channelId, messageId, attachment.id)
      .then(show, () => show(attachment.url));
    return () => {
      current = false;
    };
  }, [key, channelId, messageId, attachment.id, attachment.url]);

  const save = () =>
    void run(async () => {
      const url = await contentActions().getAttachmentAccessUrl(
        channelId,
        messageId,
        attachment.id,
      );
      return saveFileFromUrl(url, attachment.fileName);
    });

  return (
    <ViewerFrame
      label={t('chat.imagePreviewDialogAria', { fileName: attachment.fileName })}
      title={attachment.fileName}
      size={formatFileSize(attachment.sizeBytes)}
      saving={saving}
      onSave={save}
      onClose={onClose}
    >
      {address ? (
        <img className="image-preview-image" src={address} alt={attachment.fileName} />
      ) : (
        <span className="image-preview-loading">{t('chat.imageLoading')}</span>
      )}
    </ViewerFrame>
  );
}

/** The name under which a media address is saved. */
export function mediaFileName(url: string, title?: string | null, fileName?: string | null) {
  if (fileName) return fileName;
  let lastSegment = '';
  try {
    lastSegment = new URL(url).pathname.split('/').pop() ?? '';
    lastSegment = decodeURIComponent(lastSegment);
  } catch {
    // Not an address, or a malformed escape: the raw segment (or none) stays.
  }
  if (lastSegment.includes('.')) return lastSegment;
  const base = (title || 'media').replace(/[^A-Za-z0-9._-]+/g, '_');
  const lower = url.toLowerCase();
  const extension = lower.endsWith('.gif') ? '.gif' : lower.endsWith('.webp') ? '.webp' : '.png';
  return base + extension;
}

export interface MediaViewerProps {
  url: string;
  title?: string | null;
  fileName?: string | null;
  onClose: () => void;
}

/** A link-preview image, GIF or other media address, full size. */
export function MediaViewer({ url, title, fileName, onClose }: MediaViewerProps) {
  const { t } = useI18n();
  const name = mediaFileName(url, title, fileName);
  const shown = title || name;
  const { saving, run } = useSave(() => t('chat.fileSaveFailed'));
  return (
    <ViewerFrame
      label={t('chat.imagePreviewDialogAria', { fileName: shown })}
      title={shown}
      saving={saving}
      onSave={() => void run(() => saveFileFromUrl(url, name))}
      onClose={onClose}
    >
      <img className="image-preview-image" src={url} alt={shown} />
    </ViewerFrame>
  );
}
