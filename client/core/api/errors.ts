/** The error body the service sends with a failing status; any field may be missing. */
export interface ApiErrorBody {
  code?: string;
  message?: string;
  metadata?: Record<string, unknown>;
}

/**
 * `http`: the service answered with a failing status.
 * `network`: no answer at all (the request could not be sent or the connection failed).
 * `invalid-response`: a success status whose body is not the JSON the call expects.
 */
export type ApiErrorKind = 'http' | 'network' | 'invalid-response';

/** A failed call to the service. */
export class ApiError extends Error {
  readonly kind: ApiErrorKind;
  /** The HTTP status, or 0 when no answer came. */
  readonly status: number;
  /** The decoded error body, or null when there was none or it was not a JSON object. */
  readonly body: ApiErrorBody | null;

  constructor(
    kind: ApiErrorKind,
    status: number,
    body: ApiErrorBody | null,
    options?: { cause?: unknown },
  ) {
    super(describe(kind, status, body), options);
    this.name = 'ApiError';
    this.kind = kind;
    this.status = status;
    this.body = body;
  }

  get isNetworkError(): boolean {
    return this.kind === 'network';
  }
}

function describe(kind: ApiErrorKind, status: number, body: ApiErrorBody | null): string {
  if (kind === 'network') return 'the service could not be reached';
  if (kind === 'invalid-response') return `the service answered ${status} with an unreadable body`;
  const detail = body?.code ?? body?.message;
  return detail ? `the service answered ${status}: ${detail}` : `the service answered ${status}`;
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/** Error codes the client acts on (besides showing their text). */
export const API_ERROR_CODES = {
  /** 403: the account is banned from the whole service. */
  platformBanned: 'auth.platform_banned',
} as const;

/** True for the rejection of a request that its caller cancelled. */
export function isAbortError(error: unknown): boolean {
  return (
    typeof error === 'object' &&
    error !== null &&
    (error as { name?: unknown }).name === 'AbortError'
  );
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Keeps the fields of an error body that have the expected types. */
export function toApiErrorBody(value: unknown): ApiErrorBody | null {
  if (!isRecord(value)) return null;
  const body: ApiErrorBody = {};
  if (typeof value.code === 'string') body.code = value.code;
  if (typeof value.message === 'string') body.message = value.message;
  if (isRecord(value.metadata)) body.metadata = value.metadata;
  return body;
}

/** Reads the error body of a failed response; null when it is missing or not JSON. */
export async function readErrorBody(response: Response): Promise<ApiErrorBody | null> {
  try {
    const text = await response.text();
    return text.trim() === '' ? null : toApiErrorBody(JSON.parse(text));
  } catch {
    return null;
  }
}
