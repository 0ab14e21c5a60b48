// Lists that a service may not offer yet. A 404 for the list itself (not for
// one of its entries) means the service has no such area, which the client
// shows as an empty list without calling it a failure; any other failure
// still reaches the caller.
import { ApiError } from '../errors';

/** True when the service answered that it has nothing at the address at all. */
export function isUnofferedList(error: unknown): boolean {
  return error instanceof ApiError && error.kind === 'http' && error.status === 404;
}

/** The list `load` fetches, or `empty()` when the service does not offer it. */
export async function listOrEmpty<T>(load: () => Promise<T>, empty: () => T): Promise<T> {
  try {
    return await load();
  } catch (error) {
    if (isUnofferedList(error)) return empty();
    throw error;
  }
}
