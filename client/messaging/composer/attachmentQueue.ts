// The files queued under the composer, and the rules for taking files in.
export const MAX_QUEUED_FILES = 5;
/** 25 MiB per file. */
export const MAX_FILE_BYTES = 26_214_400;

export type AttachmentStatus = 'pending' | 'uploading' | 'uploaded' | 'error';

export interface QueuedAttachment {
  id: string;
  file: File;
  /** A local object address for images, released when the item goes away. */
  previewUrl: string | null;
  objectKey: string | null;
  publicUrl: string | null;
  status: AttachmentStatus;
  error: string | null;
}

export type AttachmentPatch = Partial<
  Pick<QueuedAttachment, 'objectKey' | 'publicUrl' | 'status' | 'error'>
>;

export function isAcceptableFile(file: Pick<File, 'name' | 'size'>): boolean {
  return file.name.trim() !== '' && file.size >= 1 && file.size <= MAX_FILE_BYTES;
}

/**
 * Takes files in order while room is left; returns the accepted ones and how
 * many were turned away (blank name, empty, too large, or no room).
 */
export function selectFiles<F extends Pick<File, 'name' | 'size'>>(
  queuedCount: number,
  files: readonly F[],
): { accepted: F[]; rejected: number } {
  let room = Math.max(0, MAX_QUEUED_FILES - queuedCount);
  const accepted: F[] = [];
  let rejected = 0;
  for (const file of files) {
    if (!isAcceptableFile(file) || room === 0) {
      rejected += 1;
      continue;
    }
    accepted.push(file);
    room -= 1;
  }
  return { accepted, rejected };
}

/** The one toast for files that were turned away (a fixed Turkish text). */
export function rejectionText(rejected: number): string {
  return rejected === 1
    ? 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.'
    : `${rejected} dosya eklenemedi. Dosya başına sınır 25 MB.`;
}

const TYPES_BY_EXTENSION: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
  pdf: 'application/pdf',
};

/** The content type sent for a file: its own, else one by extension. */
export function contentTypeOf(file: Pick<File, 'name' | 'type'>): string {
  if (file.type) return file.type;
  const dot = file.name.lastIndexOf('.');
  const extension = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : '';
  return TYPES_BY_EXTENSION[extension] ?? 'application/octet-stream';
}

function randomId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

function localPreview(file: File): string | null {
  if (!file.type.startsWith('image/')) return null;
  if (typeof URL.createObjectURL !== 'function') return null;
  return URL.createObjectURL(file);
}

export function newQueuedAttachment(file: File): QueuedAttachment {
  return {
    id: randomId(),
    file,
    previewUrl: localPreview(file),
    objectKey: null,
    publicUrl: null,
    status: 'pending',
    error: null,
  };
}

export function releasePreview(item: QueuedAttachment): void {
  if (item.previewUrl && typeof URL.revokeObjectURL === 'function') {
    URL.revokeObjectURL(item.previewUrl);
  }
}
