// Draws the settings window above the page in a small React root of its own,
// so any view can open it without hosting it, and closes it at sign-out. The
// window's code loads on its first opening (and ahead when the page is idle).
import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { authStore } from '../../core/session/authStore';
import { lazyView } from '../../core/shell/lazyView';
import { closeSettings, settingsWindowStore, useSettingsWindowStore } from './settingsWindow';

const SettingsModal = lazyView(() =>
  import('./SettingsModal').then((module) => module.SettingsModal),
);

export function SettingsWindowLayer() {
  const openTab = useSettingsWindowStore((state) => state.openTab);
  const openCount = useSettingsWindowStore((state) => state.openCount);
  if (openTab === null) return null;
  return <SettingsModal key={openCount} initialTab={openTab} close={closeSettings} />;
}

let layer: { root: Root; container: HTMLElement } | null = null;

function mountLayer(): void {
  if (layer) return;
  const container = document.createElement('div');
  container.className = 'settings-window-layer';
  document.body.appendChild(container);
  layer = { root: createRoot(container), container };
  layer.root.render(
    <StrictMode>
      <SettingsWindowLayer />
    </StrictMode>,
  );
}

/** Mounts the layer at the first opening; returns the removal. */
export function installSettingsWindow(): () => void {
  const stopOpening = settingsWindowStore.subscribe((state) => {
    if (state.openTab !== null) mountLayer();
  });
  const stopWatching = authStore.subscribe((state) => {
    if (!state.isAuthenticated) closeSettings();
  });
  return () => {
    stopOpening();
    stopWatching();
    closeSettings();
    layer?.root.unmount();
    layer?.container.remove();
    layer = null;
  };
}
