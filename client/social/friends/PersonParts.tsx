// Small pieces shared by the cards of the social panel.
import { useI18n } from '../../core/i18n';
import { presenceDisplay } from '../../core/types';

/** The picture (a person's or a server's), or the name's first character in upper case. */
export function Avatar({ name, avatarUrl }: { name: string; avatarUrl?: string | null }) {
  return (
    <span className="social-avatar" aria-hidden="true">
      {avatarUrl ? (
        <img src={avatarUrl} alt="" draggable={false} />
      ) : (
        (Array.from(name)[0] ?? '?').toLocaleUpperCase()
      )}
    </span>
  );
}

export function PresenceText({ status }: { status: unknown }) {
  const { t } = useI18n();
  const display = presenceDisplay(status);
  return (
    <span className="social-presence" style={{ color: display.color }}>
      {t(display.key)}
    </span>
  );
}

export function SectionHeading({ kicker, title }: { kicker: string; title: string }) {
  return (
    <header className="social-section-heading">
      <span className="shell-kicker">{kicker}</span>
      <h3 className="social-section-title">{title}</h3>
    </header>
  );
}
