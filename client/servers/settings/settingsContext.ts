// What every tab of the settings window works with.
import type { Member, Role, Server } from '../../core/types';

export interface SettingsTabProps {
  server: Server;
  userId: string | null;
  ownMember: Member | null;
  roles: Role[];
  /** Stores an updated server record. */
  storeServer: (server: Server) => void;
  /** Reloads the server's structure, roles and members. */
  reload: () => Promise<void>;
  close: () => void;
}

/** Two-digit day, short month, two-digit hour and minute in the interface language. */
export const ADMIN_TIME_FORMAT: Intl.DateTimeFormatOptions = {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
};
