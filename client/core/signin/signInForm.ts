// The sign-in page's form state and the checks that run before a request.
import type { LegalAcceptance, LegalDocument } from '../api/models';

export type SignInMode = 'login' | 'register';

export interface SignInFields {
  username: string;
  displayName: string;
  email: string;
  identifier: string;
  password: string;
}

export const EMPTY_FIELDS: SignInFields = {
  username: '',
  displayName: '',
  email: '',
  identifier: '',
  password: '',
};

/** Letters and digits, with single `.`, `_` or `-` only between them. */
export const USERNAME_PATTERN = '[a-z0-9]+([._\\-]?[a-z0-9]+)*';
export const USERNAME_MIN_LENGTH = 3;
export const USERNAME_MAX_LENGTH = 32;
export const DISPLAY_NAME_MAX_LENGTH = 64;
export const PASSWORD_MIN_LENGTH = 8;

/** Slug → the version of that agreement the user accepted. */
export type AcceptedVersions = Readonly<Record<string, string>>;

/**
 * What a mode switch carries over: what was typed for registration becomes
 * the sign-in identifier.
 */
export function fieldsAfterModeSwitch(fields: SignInFields): SignInFields {
  const identifier =
    [fields.identifier, fields.email, fields.username].find((value) => value !== '') ?? '';
  return { ...fields, identifier };
}

export function requiredDocuments(documents: readonly LegalDocument[] | null): LegalDocument[] {
  return (documents ?? []).filter((document) => document.requiredForRegistration);
}

export type RegistrationCheck =
  | { ok: true; accepted: LegalAcceptance[] }
  | {
      ok: false;
      errorKey: 'login.error.legalLoadingRetry' | 'login.error.legalAcceptanceRequired';
    };

/** Registration needs every required agreement accepted in its current version. */
export function checkRegistration(
  documents: readonly LegalDocument[] | null,
  loading: boolean,
  accepted: AcceptedVersions,
): RegistrationCheck {
  const required = requiredDocuments(documents);
  if (loading || required.length === 0)
    return { ok: false, errorKey: 'login.error.legalLoadingRetry' };
  if (required.some((document) => accepted[document.slug] !== document.version)) {
    return { ok: false, errorKey: 'login.error.legalAcceptanceRequired' };
  }
  return {
    ok: true,
    accepted: required.map((document) => ({ slug: document.slug, version: document.version })),
  };
}

/** Records or removes the acceptance of one agreement's current version. */
export function withAcceptance(
  accepted: AcceptedVersions,
  document: LegalDocument,
  checked: boolean,
): AcceptedVersions {
  if (checked) return { ...accepted, [document.slug]: document.version };
  return Object.fromEntries(Object.entries(accepted).filter(([slug]) => slug !== document.slug));
}
