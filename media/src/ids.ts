import { randomBytes } from 'node:crypto';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** Ids in the shape clients expect: `PA_…` participants, `TR_…` tracks, `RM_…` rooms. */
export function newSid(prefix: 'PA' | 'TR' | 'RM'): string {
  const bytes = randomBytes(12);
  let out = `${prefix}_`;
  for (const b of bytes) out += ALPHABET[b % ALPHABET.length];
  return out;
}
