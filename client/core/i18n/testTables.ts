// Small text tables for the localisation tests.
import { setTextTables } from './tables';
import { parseCountDefaults } from './tables';

export const FIXTURE_EN = {
  'common.save': 'Save',
  'common.membersCount': '{count} members',
  'notifications.time.justNow': 'Just now',
  'presence.offline': 'Offline',
  'login.error.rateLimited': 'Try again in {retryAfterSeconds} seconds, {name}.',
};

export const FIXTURE_TR = {
  'common.save': 'Kaydet',
  'common.membersCount': '{count} üye',
  'notifications.time.justNow': 'Az önce',
  'presence.offline': 'Çevrimdışı',
  'login.error.rateLimited': '{retryAfterSeconds} saniye sonra tekrar dene, {name}.',
  'channelSidebar.modal.slowmodeLabel': 'Yavaş mod',
  'channelSidebar.modal.slowmodeSeconds': '{count} sn',
};

export function installFixtureTables(): void {
  setTextTables({
    en: FIXTURE_EN,
    tr: FIXTURE_TR,
    countDefaults: parseCountDefaults(['common.membersCount']),
  });
}
