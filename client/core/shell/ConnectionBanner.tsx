import { useEffect, useState } from 'react';
import { useI18n } from '../i18n';
import { realtimeStatusStore, useRealtimeStatusStore } from '../stores';

export interface ConnectionBannerProps {
  /** Drops the connection and connects anew. */
  onReconnect: () => Promise<void>;
}

/** Shown while the realtime connection is not up. */
export function ConnectionBanner({ onReconnect }: ConnectionBannerProps) {
  const { t } = useI18n();
  const status = useRealtimeStatusStore((state) => state.status);
  const [busy, setBusy] = useState(false);

  // The busy mark ends whenever the status moves to anything but connecting.
  useEffect(
    () =>
      realtimeStatusStore.subscribe((state, previous) => {
        if (state.status !== previous.status && state.status !== 'connecting') setBusy(false);
      }),
    [],
  );

  if (status === 'connected') return null;
  const connecting = status === 'connecting';

  const reconnect = () => {
    setBusy(true);
    onReconnect()
      .catch((error: unknown) => console.warn('[app] reconnecting failed', error))
      .finally(() => setBusy(false));
  };

  return (
    <div
      className={`floating-banner ${connecting ? 'is-connecting' : 'is-disconnected'}`}
      role="status"
    >
      <div className="floating-banner-copy">
        <strong className="floating-banner-title">
          {t(connecting ? 'connection.reconnectingTitle' : 'connection.disconnectedTitle')}
        </strong>
        <p className="floating-banner-text">
          {t(connecting ? 'connection.reconnectingBody' : 'connection.disconnectedBody')}
        </p>
      </div>
      <span className="floating-banner-note">{connecting ? 'sync' : 'offline'}</span>
      {connecting ? (
        <button type="button" className="shell-button" disabled>
          {t('connection.connecting')}
        </button>
      ) : (
        <button type="button" className="shell-button" disabled={busy} onClick={reconnect}>
          {t(busy ? 'connection.connecting' : 'connection.reconnect')}
        </button>
      )}
    </div>
  );
}
