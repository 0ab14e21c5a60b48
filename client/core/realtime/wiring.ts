// Plugs the connection into the modules below it that must stop or restart
// it: the REST client (restart after a token refresh, stop on a hard
// sign-out) and the orderly sign-out.
import { configureApiHooks } from '../api/hooks';
import { configureSignOut } from '../session/signOut';
import { restartSignalR, stopSignalR } from './connection';

export function wireRealtimeIntoSession(): void {
  configureApiHooks({ restartRealtime: restartSignalR, stopRealtime: stopSignalR });
  configureSignOut({ stopRealtime: stopSignalR });
}
