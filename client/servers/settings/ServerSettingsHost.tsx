// Mounts the server settings window while one is open. The window itself is
// loaded on first use, so its code stays out of the start-up bundle.
import { lazy, Suspense } from 'react';
import { useSettingsWindowStore } from './settingsWindowStore';

const ServerSettingsWindow = lazy(() => import('./ServerSettingsWindow'));

export function ServerSettingsHost() {
  const serverId = useSettingsWindowStore((state) => state.serverId);
  if (!serverId) return null;
  return (
    <Suspense fallback={null}>
      <ServerSettingsWindow serverId={serverId} />
    </Suspense>
  );
}
