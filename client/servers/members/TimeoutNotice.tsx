// Tells the user above the composer that a timeout holds their sends back,
// until when; it goes away by itself when the timeout ends.
import { useEffect, useState } from 'react';
import { formatDateTime, useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import { useServerStore } from '../../core/stores';
import { ADMIN_TIME_FORMAT } from '../settings/settingsContext';

export function TimeoutNotice({ serverId }: { serverId: string }) {
  const { t, locale } = useI18n();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const until = useServerStore(
    (state) =>
      state.members[serverId]?.find((member) => member.userId === userId)?.timedOutUntil ?? null,
  );
  const [now, setNow] = useState(() => Date.now());
  const end = until ? Date.parse(until) : Number.NaN;
  const active = !Number.isNaN(end) && end > now;

  useEffect(() => {
    if (!active) return;
    // Browsers cap timers near 24.8 days; a later end is checked again then.
    const timer = setTimeout(() => setNow(Date.now()), Math.min(end - now + 50, 2 ** 31 - 1));
    return () => clearTimeout(timer);
  }, [active, end, now]);

  if (!active || !until) return null;
  return (
    <div className="composer-bar composer-timeout-notice" role="status">
      {t('moderation.composer.timedOut', {
        value: formatDateTime(until, ADMIN_TIME_FORMAT, locale),
      })}
    </div>
  );
}
