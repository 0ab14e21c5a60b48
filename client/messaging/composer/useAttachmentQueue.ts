// The attachment queue as view state of the chat panel: files come in from
// the picker, drops, pastes and recordings; the composer's send updates each
// item's upload state.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from '../../core/stores';
import {
  MAX_QUEUED_FILES,
  newQueuedAttachment,
  rejectionText,
  releasePreview,
  selectFiles,
  type AttachmentPatch,
  type QueuedAttachment,
} from './attachmentQueue';

export interface AttachmentQueue {
  items: readonly QueuedAttachment[];
  isFull: boolean;
  addFiles: (files: readonly File[]) => void;
  remove: (id: string) => void;
  clear: () => void;
  update: (id: string, patch: AttachmentPatch) => void;
  /** The items as they stand now (for a send in progress). */
  current: () => readonly QueuedAttachment[];
}

export function useAttachmentQueue(): AttachmentQueue {
  const [items, setItems] = useState<readonly QueuedAttachment[]>([]);
  // Mirrors the state so that several calls in one event see each other's result.
  const itemsRef = useRef<readonly QueuedAttachment[]>([]);

  const commit = useCallback((next: readonly QueuedAttachment[]) => {
    itemsRef.current = next;
    setItems(next);
  }, []);

  const addFiles = useCallback(
    (files: readonly File[]) => {
      const { accepted, rejected } = selectFiles(itemsRef.current.length, files);
      if (accepted.length > 0) commit([...itemsRef.current, ...accepted.map(newQueuedAttachment)]);
      if (rejected > 0) toast.error(rejectionText(rejected));
    },
    [commit],
  );

  const remove = useCallback(
    (id: string) => {
      const gone = itemsRef.current.find((item) => item.id === id);
      if (!gone) return;
      releasePreview(gone);
      commit(itemsRef.current.filter((item) => item.id !== id));
    },
    [commit],
  );

  const clear = useCallback(() => {
    if (itemsRef.current.length === 0) return;
    itemsRef.current.forEach(releasePreview);
    commit([]);
  }, [commit]);

  const update = useCallback(
    (id: string, patch: AttachmentPatch) => {
      commit(itemsRef.current.map((item) => (item.id === id ? { ...item, ...patch } : item)));
    },
    [commit],
  );

  const current = useCallback(() => itemsRef.current, []);

  // Local previews are released when the panel closes.
  useEffect(() => () => itemsRef.current.forEach(releasePreview), []);

  return {
    items,
    isFull: items.length >= MAX_QUEUED_FILES,
    addFiles,
    remove,
    clear,
    update,
    current,
  };
}
