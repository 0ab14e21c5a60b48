// Opens the full-size viewers that message content asks for: image
// attachments and media addresses (link-preview images, GIFs). One viewer is
// open at a time, drawn by a small React root of its own above the page, and
// it closes on its own when the user signs out.
import { StrictMode, useSyncExternalStore } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { authStore } from '../core/session/authStore';
import { configureContentActions } from '../messaging/content/contentActions';
import { lazyView } from '../core/shell/lazyView';

// The viewers load on first use.
const MediaViewer = lazyView(() => import('./MediaViewers').then((module) => module.MediaViewer));

export interface ViewerRequest {
  url: string;
  fileName: string;
}

let current: ViewerRequest | null = null;
const listeners = new Set<() => void>();

function setCurrent(next: ViewerRequest | null): void {
  if (next === current) return;
  current = next;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const closeViewer = () => setCurrent(null);

/** The viewer on screen, if any. */
export function openViewer(): ViewerRequest | null {
  return current;
}

export function MediaViewerLayer() {
  const request = useSyncExternalStore(subscribe, openViewer, openViewer);
  if (!request) return null;
  return (
    <MediaViewer
      key={request.url}
      url={request.url}
      title={request.fileName}
      fileName={request.fileName}
      onClose={closeViewer}
    />
  );
}

let layer: { root: Root; container: HTMLElement } | null = null;

function show(url: string, fileName: string): void {
  if (!layer) {
    const container = document.createElement('div');
    container.className = 'media-viewer-layer';
    document.body.appendChild(container);
    layer = { root: createRoot(container), container };
    layer.root.render(
      <StrictMode>
        <MediaViewerLayer />
      </StrictMode>,
    );
  }
  setCurrent({ url, fileName });
}

/** Installs the viewers as the handlers of message content; returns the removal. */
export function installMediaViewers(): () => void {
  const restore = configureContentActions({ openAttachmentViewer: show, openMediaViewer: show });
  const stopWatching = authStore.subscribe((state) => {
    if (!state.isAuthenticated) closeViewer();
  });
  return () => {
    restore();
    stopWatching();
    closeViewer();
    layer?.root.unmount();
    layer?.container.remove();
    layer = null;
  };
}
