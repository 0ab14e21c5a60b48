// Building blocks shared by the tabs of the settings window.
import type { ReactNode } from 'react';

export interface ToggleSwitchProps {
  on: boolean;
  label: string;
  disabled?: boolean;
  onToggle: () => void;
}

export function ToggleSwitch({ on, label, disabled, onToggle }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      className={on ? 'toggle-switch is-on' : 'toggle-switch'}
      aria-pressed={on}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    >
      <span className="toggle-switch-thumb" />
    </button>
  );
}

export interface TabHeaderProps {
  kicker: string;
  title: string;
  subtitle: string;
}

export function TabHeader({ kicker, title, subtitle }: TabHeaderProps) {
  return (
    <header className="settings-tab-header">
      <span className="settings-kicker">{kicker}</span>
      <h2 className="settings-tab-title">{title}</h2>
      <p className="settings-tab-subtitle">{subtitle}</p>
    </header>
  );
}

export interface SectionProps {
  title: string;
  subtitle?: string;
  className?: string;
  /** Placed at the right of the section's title. */
  aside?: ReactNode;
  children?: ReactNode;
}

export function Section({ title, subtitle, className, aside, children }: SectionProps) {
  return (
    <section className={['settings-section', className].filter(Boolean).join(' ')}>
      <div className="settings-section-head">
        <div className="settings-section-text">
          <h3 className="settings-section-title">{title}</h3>
          {subtitle && <p className="settings-section-subtitle">{subtitle}</p>}
        </div>
        {aside}
      </div>
      {children}
    </section>
  );
}

/** A section whose only control is an on/off switch. */
export function ToggleSection({
  title,
  subtitle,
  on,
  disabled,
  onToggle,
  className,
}: {
  title: string;
  subtitle?: string;
  on: boolean;
  disabled?: boolean;
  onToggle: () => void;
  className?: string;
}) {
  return (
    <Section
      title={title}
      subtitle={subtitle}
      className={className}
      aside={<ToggleSwitch on={on} label={title} disabled={disabled} onToggle={onToggle} />}
    />
  );
}

/** The picture of a user, or the first letter of the name in upper case. */
export function AvatarImage({
  url,
  name,
  className,
}: {
  url: string | null | undefined;
  name: string;
  className: string;
}) {
  return url ? (
    <img className={className} src={url} alt="" />
  ) : (
    <span className={`${className} is-initial`}>{name.charAt(0).toUpperCase()}</span>
  );
}
