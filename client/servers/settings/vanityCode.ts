// The vanity code field keeps only what a code may hold, as the user types.
export const VANITY_CODE_MAX = 32;

export function sanitizeVanityInput(text: string): string {
  return text
    .replace(/[^a-zA-Z0-9_-]/g, '')
    .toLowerCase()
    .slice(0, VANITY_CODE_MAX);
}

/** The value to send: the trimmed lower-case code, or null to remove it. */
export function vanityCodeToSend(text: string): string | null {
  const code = text.trim().toLowerCase();
  return code === '' ? null : code;
}
