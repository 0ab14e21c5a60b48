// The step that puts a queued file into storage through the presigned POST
// form of an upload session. The desktop build installs the host's transfer
// at start-up; without it the page posts the form itself.
import type { UploadSession } from '../../core/api';

export type PresignedUpload = (session: UploadSession, file: File) => Promise<void>;

// Fixed texts of the storage step (not in the text tables).
export const UPLOAD_ERROR_TEXTS = {
  connection: 'Dosya depolama servisine güvenli bağlantı kurulamadı.',
  notFound: 'Dosya depolama alanı hazır değil.',
  tooLarge: 'Dosya boyutu izin verilen sınırı aşıyor.',
  status: (status: number) => `Dosya yüklenemedi (${status}).`,
} as const;

/** Posts the form from the page: every field in order, then the file as `file`. */
export const browserPresignedUpload: PresignedUpload = async (session, file) => {
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields ?? {})) form.append(name, value);
  form.append('file', file, file.name);
  let response: Response;
  try {
    response = await fetch(session.uploadUrl, { method: 'POST', body: form });
  } catch {
    throw new Error(UPLOAD_ERROR_TEXTS.connection);
  }
  if (response.ok) return;
  if (response.status === 404) throw new Error(UPLOAD_ERROR_TEXTS.notFound);
  if (response.status === 413) throw new Error(UPLOAD_ERROR_TEXTS.tooLarge);
  throw new Error(UPLOAD_ERROR_TEXTS.status(response.status));
};

let upload: PresignedUpload = browserPresignedUpload;

/** Installs the upload step (the host's transfer in the desktop build); returns the restore. */
export function configurePresignedUpload(next: PresignedUpload): () => void {
  const previous = upload;
  upload = next;
  return () => {
    if (upload === next) upload = previous;
  };
}

export function presignedUpload(session: UploadSession, file: File): Promise<void> {
  return upload(session, file);
}
