// Line icons of the hover actions bar, drawn inline so the bar needs no icon files.
import type { ReactElement } from 'react';
import { lineIcon, PinIcon } from '../content/icons';
import type { RowAction } from './rowActions';

function ReplyIcon() {
  return (
    <svg {...lineIcon}>
      <path d="M9 14 4 9l5-5" />
      <path d="M4 9h10a6 6 0 0 1 6 6v5" />
    </svg>
  );
}

function SmileIcon() {
  return (
    <svg {...lineIcon}>
      <circle cx="12" cy="12" r="9" />
      <path d="M8 14s1.5 2 4 2 4-2 4-2" />
      <path d="M9 9h.01M15 9h.01" />
    </svg>
  );
}

function ForwardIcon() {
  return (
    <svg {...lineIcon}>
      <path d="m15 14 5-5-5-5" />
      <path d="M20 9H10a6 6 0 0 0-6 6v5" />
    </svg>
  );
}

function FlagIcon() {
  return (
    <svg {...lineIcon}>
      <path d="M5 21V4" />
      <path d="M5 4h11l-2 4 2 4H5" />
    </svg>
  );
}

function PencilIcon() {
  return (
    <svg {...lineIcon}>
      <path d="M16 3l5 5L8 21H3v-5z" />
    </svg>
  );
}

function TrashIcon() {
  return (
    <svg {...lineIcon}>
      <path d="M4 7h16" />
      <path d="M10 11v6M14 11v6" />
      <path d="M6 7l1 13h10l1-13" />
      <path d="M9 7V4h6v3" />
    </svg>
  );
}

export const ACTION_ICONS: Record<RowAction, () => ReactElement> = {
  reply: ReplyIcon,
  pin: PinIcon,
  react: SmileIcon,
  forward: ForwardIcon,
  report: FlagIcon,
  edit: PencilIcon,
  delete: TrashIcon,
};
