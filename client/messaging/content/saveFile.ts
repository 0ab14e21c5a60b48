// Saving a file from a message, with the toasts the user sees.
import { getApiErrorText, isApiError } from '../../core/api';
import { t } from '../../core/i18n';
import { toast } from '../../core/stores';
import { contentActions, type SaveFileResult } from './contentActions';

/** The text of a failed save: the failure's own text when it carries one. */
export function saveFailureText(error: unknown): string {
  if (isApiError(error)) return getApiErrorText(error, 'chat.fileSaveFailed');
  if (typeof error === 'string' && error.trim() !== '') return error;
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return t('chat.fileSaveFailed');
}

/**
 * Resolves the address, saves it under the file name and reports the outcome.
 * Returns the save result, or null when it failed.
 */
export async function saveWithFeedback(
  resolveAddress: () => Promise<string>,
  fileName: string,
): Promise<SaveFileResult | null> {
  try {
    const address = await resolveAddress();
    const result = await contentActions().saveFile(address, fileName);
    if (result.cancelled) return result;
    if (result.path) toast.success(t('chat.fileSaved'));
    else if (contentActions().savesToDisk()) toast.success(t('chat.fileSaved'));
    else toast.success(t('chat.downloadStarted'));
    return result;
  } catch (error) {
    toast.error(saveFailureText(error));
    return null;
  }
}
