// A preview drawn as a picture: GIFs of the provider and links straight to an image.
import { useCallback, useState, type MouseEvent } from 'react';
import { useI18n } from '../../core/i18n';
import type { LinkPreview } from '../../core/types';
import { contentActions } from './contentActions';
import { ContextMenu } from './ContextMenu';
import { mediaFileName } from './messageText';
import { loadableAddress } from './safeAddress';
import { saveWithFeedback } from './saveFile';

export function MediaEmbed({ preview }: { preview: LinkPreview }) {
  const { t } = useI18n();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const address = preview.imageUrl || preview.url;
  const source = loadableAddress(address);
  if (!source) return null;
  const fileName = mediaFileName(address, preview.title);
  const onContextMenu = (event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };
  return (
    <>
      <button
        type="button"
        className="message-media-embed"
        aria-label={preview.title?.trim() || fileName}
        onClick={() => contentActions().openMediaViewer(source, fileName)}
        onContextMenu={onContextMenu}
      >
        <img src={source} alt="" loading="lazy" draggable={false} />
      </button>
      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          onClose={closeMenu}
          items={[
            {
              label: t('common.save'),
              onSelect: () => void saveWithFeedback(async () => source, fileName),
            },
          ]}
        />
      ) : null}
    </>
  );
}
