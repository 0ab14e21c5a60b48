// Sending a message report; shared by channel and conversation messages,
// which differ only in the call that carries it.
import { getApiErrorText } from '../../core/api/errorText';
import { isApiError } from '../../core/api/errors';
import { t } from '../../core/i18n';
import { toast } from '../../core/stores';

export const REPORT_REASON_LIMIT = 500;

/** Sends the report with this reason (null when none was given). */
export type ReportCall = (reason: string | null) => Promise<unknown>;

/** The reason as sent: the trimmed text, or null when nothing is left of it. */
export function reportReason(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/**
 * Sends the report and tells the user how it went. Returns true when the
 * dialog should close: after success and after an earlier report of the
 * same message (409), not after other failures.
 */
export async function submitReport(report: ReportCall, text: string): Promise<boolean> {
  try {
    await report(reportReason(text));
    toast.success(t('chat.reportSent'));
    return true;
  } catch (error) {
    if (isApiError(error) && error.status === 409) {
      toast.info(t('chat.reportAlreadySent'));
      return true;
    }
    toast.error(getApiErrorText(error, 'chat.reportFailed'));
    return false;
  }
}
