// Line icons of the search field and panel.
import { lineIcon } from '../content/icons';

export function SearchIcon({ size = 16 }: { size?: number }) {
  return (
    <svg {...lineIcon} width={size} height={size}>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-3.5-3.5" />
    </svg>
  );
}

export function CloseIcon() {
  return (
    <svg {...lineIcon}>
      <path d="M6 6l12 12M18 6 6 18" />
    </svg>
  );
}
