// Server invites travel as conversation messages whose text is a
// `murvane-invite:` token followed by the invite code.
export const INVITE_PREFIX = 'murvane-invite:';

/** The invite code a message carries, or null for ordinary text. */
export function inviteCodeOf(content: string): string | null {
  const trimmed = content.trim();
  if (!trimmed.startsWith(INVITE_PREFIX)) return null;
  const code = trimmed.slice(INVITE_PREFIX.length).trim();
  return code === '' ? null : code;
}
