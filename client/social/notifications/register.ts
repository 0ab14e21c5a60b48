// Plugs the notification launcher (with its centre) into the bottom rail.
import { configureShellRegions } from '../../core/shell/regions';
import { NotificationLauncher } from './NotificationLauncher';

export function registerNotificationViews(): void {
  configureShellRegions({ NotificationLauncher });
}

registerNotificationViews();
