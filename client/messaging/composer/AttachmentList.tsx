// The queued files above the text box.
import { useI18n } from '../../core/i18n';
import { formatFileSize } from '../content/formatFileSize';
import { FileIcon, ImageIcon } from './composerIcons';
import type { QueuedAttachment } from './attachmentQueue';

export interface AttachmentListProps {
  items: readonly QueuedAttachment[];
  disabled: boolean;
  onRemove: (id: string) => void;
}

export function AttachmentList({ items, disabled, onRemove }: AttachmentListProps) {
  const { t } = useI18n();
  if (items.length === 0) return null;
  const statusText = (item: QueuedAttachment): string | null => {
    if (item.status === 'uploading') return t('chat.attachment.uploading');
    if (item.status === 'uploaded') return t('chat.attachment.ready');
    if (item.status === 'error') return item.error;
    return null;
  };
  return (
    <ul className="composer-attachments" aria-label={t('chat.attachments')}>
      {items.map((item) => {
        const status = statusText(item);
        return (
          <li
            key={item.id}
            className={
              item.status === 'error' ? 'composer-attachment is-error' : 'composer-attachment'
            }
          >
            <span className="composer-attachment-thumb">
              {item.previewUrl ? (
                <img src={item.previewUrl} alt="" draggable={false} />
              ) : item.file.type.startsWith('image/') ? (
                <ImageIcon />
              ) : (
                <FileIcon />
              )}
            </span>
            <span className="composer-attachment-body">
              <span className="composer-attachment-name">{item.file.name}</span>
              <span className="composer-attachment-meta">
                {formatFileSize(item.file.size)}
                {status ? ` - ${status}` : ''}
              </span>
            </span>
            <button
              type="button"
              className="composer-attachment-remove"
              aria-label={t('chat.removeAttachment')}
              disabled={disabled}
              onClick={() => onRemove(item.id)}
            >
              ×
            </button>
          </li>
        );
      })}
    </ul>
  );
}
