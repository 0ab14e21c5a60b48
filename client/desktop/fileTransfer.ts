// Uploads to the file store's presigned POST forms and saving files to disk,
// through the host when there is one and from the page otherwise.
import type { UploadSession } from '../core/api/models';
import { invokeHost, isDesktopHost } from './hostBridge';

/** The upload step's one failure text inside the host. */
export const UPLOAD_CONNECTION_FAILED = 'Dosya depolama servisine güvenli bağlantı kurulamadı.';
const UPLOAD_STORE_NOT_READY = 'Dosya depolama alanı hazır değil.';
const UPLOAD_TOO_LARGE = 'Dosya boyutu izin verilen sınırı aşıyor.';

export interface SaveResult {
  saved: boolean;
  cancelled: boolean;
  path: string | null;
}

function uploadStatusText(status: number): string {
  if (status === 404) return UPLOAD_STORE_NOT_READY;
  if (status === 413) return UPLOAD_TOO_LARGE;
  return `Dosya yüklenemedi (${status}).`;
}

/** The file's bytes (FileReader, which every engine the client runs in has). */
export function readBytes(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('the file could not be read'));
    reader.readAsArrayBuffer(file);
  });
}

async function uploadThroughHost(
  session: Pick<UploadSession, 'uploadUrl' | 'fields'>,
  file: File,
): Promise<void> {
  try {
    const bytes = await readBytes(file);
    await invokeHost('upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: file.name,
      fileBytes: Array.from(bytes),
    });
  } catch (error) {
    console.warn('[upload] host upload failed', error);
    throw new Error(UPLOAD_CONNECTION_FAILED);
  }
}

async function uploadFromPage(
  session: Pick<UploadSession, 'uploadUrl' | 'fields'>,
  file: File,
): Promise<void> {
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  // The store reads the file last, after the fields that authorise it.
  form.append('file', file, file.name);
  let response: Response;
  try {
    response = await fetch(session.uploadUrl, { method: 'POST', body: form });
  } catch {
    throw new Error(UPLOAD_CONNECTION_FAILED);
  }
  if (!response.ok) throw new Error(uploadStatusText(response.status));
}

/** Sends `file` to the store with the form the service issued; throws with a fixed text. */
export function uploadToPresignedPost(
  session: Pick<UploadSession, 'uploadUrl' | 'fields'>,
  file: File,
): Promise<void> {
  return isDesktopHost() ? uploadThroughHost(session, file) : uploadFromPage(session, file);
}

/**
 * Saves the file at `url` as `fileName`: with the host's save dialog, or as a
 * browser download. A host rejection propagates as its plain text.
 */
export async function saveFileFromUrl(url: string, fileName: string): Promise<SaveResult> {
  if (!isDesktopHost()) {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.target = '_blank';
    link.rel = 'noreferrer';
    document.body.append(link);
    link.click();
    link.remove();
    return { saved: true, cancelled: false, path: null };
  }
  const path = await invokeHost<string | null>('download_attachment_to_path', { url, fileName });
  return typeof path === 'string'
    ? { saved: true, cancelled: false, path }
    : { saved: false, cancelled: true, path: null };
}
