// The text a user sees for a failed call: the service's own error code when
// the tables know it, the network text when no answer came, else the caller's
// fallback.
import { getTextTables, t, type TextParams, type TextParamValue } from '../i18n';
import { isApiError } from './errors';

const DEFAULT_FALLBACK_KEY = 'errors.common.unexpected';
const NETWORK_KEY = 'errors.common.network';

function hasText(key: string): boolean {
  const tables = getTextTables();
  return Object.hasOwn(tables.en, key) || Object.hasOwn(tables.tr, key);
}

function placeholderValues(metadata: Record<string, unknown> | undefined): TextParams {
  const params: Record<string, TextParamValue> = {};
  for (const [name, value] of Object.entries(metadata ?? {})) {
    if (value === null || value === undefined) continue;
    params[name] =
      typeof value === 'number' ? value : typeof value === 'string' ? value : JSON.stringify(value);
  }
  return params;
}

function isTransportFailure(error: unknown): boolean {
  return isApiError(error) && error.isNetworkError;
}

/**
 * The user-facing text of a failure. `fallbackKey` (with `fallbackParams`)
 * is used when the service sent no known code and an answer did come.
 */
export function getApiErrorText(
  error: unknown,
  fallbackKey: string = DEFAULT_FALLBACK_KEY,
  fallbackParams?: TextParams,
): string {
  const body = isApiError(error) ? error.body : null;
  if (body?.code) {
    const key = `errors.api.${body.code}`;
    if (hasText(key)) return t(key, placeholderValues(body.metadata));
  }
  if (isTransportFailure(error)) return t(NETWORK_KEY);
  return t(fallbackKey, fallbackParams);
}
