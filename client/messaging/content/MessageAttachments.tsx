// The files of a message: inline audio, image thumbnails and file cards.
import { useCallback, useEffect, useState, type MouseEvent } from 'react';
import { useI18n } from '../../core/i18n';
import type { Attachment } from '../../core/types';
import '@assets/styles/messaging-content.css';
import { contentActions } from './contentActions';
import { ContextMenu } from './ContextMenu';
import { formatFileSize } from './formatFileSize';
import { FileIcon } from './icons';
import { loadableAddress } from './safeAddress';
import { saveWithFeedback } from './saveFile';

/** Where a message's attachments can be fetched now; null outside a channel. */
export type AttachmentAddressResolver = (attachment: Attachment) => Promise<string>;

export interface MessageAttachmentsProps {
  attachments: readonly Attachment[];
  /** Asks the service for a fresh address; without one the stored `url` is used. */
  resolveAddress?: AttachmentAddressResolver;
}

/** The resolver of a channel message's attachments. */
export function channelAttachmentResolver(
  channelId: string,
  messageId: string,
): AttachmentAddressResolver {
  return (attachment) =>
    contentActions().getAttachmentAccessUrl(channelId, messageId, attachment.id);
}

const storedAddress: AttachmentAddressResolver = async (attachment) => attachment.url;

export function isAudioAttachment(attachment: Attachment): boolean {
  return attachment.contentType.toLowerCase().startsWith('audio/');
}

function AudioAttachment({ attachment }: { attachment: Attachment }) {
  const source = loadableAddress(attachment.url);
  return (
    <div className="message-attachment is-audio">
      <audio controls preload="metadata" src={source} aria-label={attachment.fileName} />
    </div>
  );
}

function ImageAttachment({
  attachment,
  resolveAddress,
}: {
  attachment: Attachment;
  resolveAddress: AttachmentAddressResolver;
}) {
  const { t } = useI18n();
  const [thumbnail, setThumbnail] = useState(attachment.url);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  useEffect(() => {
    let live = true;
    resolveAddress(attachment).then(
      (address) => {
        if (live && address) setThumbnail(address);
      },
      () => undefined, // the stored address stays
    );
    return () => {
      live = false;
    };
  }, [attachment, resolveAddress]);

  const source = loadableAddress(thumbnail);
  const onContextMenu = (event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };
  return (
    <>
      <button
        type="button"
        className="message-attachment is-image"
        aria-label={t('chat.imagePreviewButtonAria', { fileName: attachment.fileName })}
        onClick={() => contentActions().openAttachmentViewer(thumbnail, attachment.fileName)}
        onContextMenu={onContextMenu}
      >
        <span className="message-attachment-thumb">
          {source ? <img src={source} alt="" loading="lazy" draggable={false} /> : null}
        </span>
        <span className="message-attachment-meta">
          <span className="message-attachment-name">{attachment.fileName}</span>
          <span className="message-attachment-size">{formatFileSize(attachment.sizeBytes)}</span>
        </span>
      </button>
      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          onClose={closeMenu}
          items={[
            {
              label: t('common.save'),
              onSelect: () =>
                void saveWithFeedback(() => resolveAddress(attachment), attachment.fileName),
            },
          ]}
        />
      ) : null}
    </>
  );
}

function FileAttachment({
  attachment,
  resolveAddress,
}: {
  attachment: Attachment;
  resolveAddress: AttachmentAddressResolver;
}) {
  const { t } = useI18n();
  const [saving, setSaving] = useState(false);
  const label = contentActions().savesToDisk() ? t('common.save') : t('common.download');
  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      await saveWithFeedback(() => resolveAddress(attachment), attachment.fileName);
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="message-attachment is-file">
      <span className="message-attachment-icon">
        <FileIcon />
      </span>
      <span className="message-attachment-meta">
        <span className="message-attachment-name">{attachment.fileName}</span>
        <span className="message-attachment-size">{formatFileSize(attachment.sizeBytes)}</span>
      </span>
      <button
        type="button"
        className="message-attachment-save"
        disabled={saving}
        onClick={() => void save()}
      >
        {saving ? t('chat.savingFile') : label}
      </button>
    </div>
  );
}

export function MessageAttachments({ attachments, resolveAddress }: MessageAttachmentsProps) {
  const { t } = useI18n();
  const resolve = resolveAddress ?? storedAddress;
  if (attachments.length === 0) return null;
  return (
    <div className="message-attachments" role="list" aria-label={t('chat.attachmentsAria')}>
      {attachments.map((attachment) => (
        <div key={attachment.id} role="listitem" className="message-attachments-item">
          {isAudioAttachment(attachment) ? (
            <AudioAttachment attachment={attachment} />
          ) : attachment.isImage ? (
            <ImageAttachment attachment={attachment} resolveAddress={resolve} />
          ) : (
            <FileAttachment attachment={attachment} resolveAddress={resolve} />
          )}
        </div>
      ))}
    </div>
  );
}
