// Accounts for benchmarks in their thousands: copies of one registered
// account, written straight into the stopped service's database, each with a
// handoff code to sign in with. Registering them one by one would pay the
// password hash's deliberate cost thousands of times (minutes on a busy
// machine); this costs nothing, and they still join servers through the
// service.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import type { Grant } from '../e2e/support/accounts';

export interface AccountCopy {
  username: string;
  displayName: string;
}

const sql = (text: string) => `'${text.replace(/'/g, "''")}'`;

/** Adds the accounts to the database in `dir`; returns their handoff codes, in order. */
export function cloneAccounts(dir: string, template: Grant, accounts: AccountCopy[]): string[] {
  const codes: string[] = [];
  const created = new Date().toISOString();
  const expires = new Date(Date.now() + 3_600_000).toISOString();
  const lines = ['BEGIN;'];
  for (const { username, displayName } of accounts) {
    const id = randomUUID();
    const code = randomBytes(24).toString('base64url');
    codes.push(code);
    lines.push(
      `INSERT INTO users (id, username, display_name, email, password_hash, created_at) ` +
        `SELECT ${sql(id)}, ${sql(username)}, ${sql(displayName)}, ${sql(`${username}@example.test`)}, ` +
        `password_hash, ${sql(created)} FROM users WHERE id = ${sql(template.user.id)};`,
      `INSERT INTO legal_acceptances (user_id, slug, version, accepted_at) ` +
        `SELECT ${sql(id)}, slug, version, accepted_at FROM legal_acceptances WHERE user_id = ${sql(template.user.id)};`,
      `INSERT INTO handoff_codes (code_hash, user_id, created_at, expires_at) VALUES ` +
        `(${sql(createHash('sha256').update(code).digest('hex'))}, ${sql(id)}, ${sql(created)}, ${sql(expires)});`,
    );
  }
  lines.push('COMMIT;');
  const result = spawnSync('sqlite3', [path.join(dir, 'murvane.db')], {
    input: lines.join('\n'),
    encoding: 'utf8',
  });
  if (result.error || result.status !== 0) {
    throw new Error(`could not add the accounts: ${result.error?.message ?? result.stderr}`);
  }
  return codes;
}
