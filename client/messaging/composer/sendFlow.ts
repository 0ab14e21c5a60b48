// What pressing send does: a slash command is executed; otherwise queued
// files are uploaded one after another (skipping those an earlier, failed
// attempt already stored) and the message is posted. The view applies the
// outcome to the text box, the reply target and the queue.
import { getApiErrorText, messageApi } from '../../core/api';
import type { SendChannelMessageRequest, UploadFileInfo, UploadSession } from '../../core/api';
import { t } from '../../core/i18n';
import type { LinkPreview } from '../../core/types';
import { contentTypeOf, type AttachmentPatch, type QueuedAttachment } from './attachmentQueue';
import { presignedUpload } from './presignedUpload';
import type { SlashCommand } from './slashCommands';

export interface ComposerServices {
  createUploadSession: (channelId: string, file: UploadFileInfo) => Promise<UploadSession>;
  upload: (session: UploadSession, file: File) => Promise<void>;
  send: (channelId: string, request: SendChannelMessageRequest) => Promise<unknown>;
  executeCommand: (channelId: string, commandId: string, rawInput: string) => Promise<unknown>;
}

export const defaultComposerServices: ComposerServices = {
  createUploadSession: (channelId, file) =>
    messageApi.createAttachmentUploadSession(channelId, file),
  upload: (session, file) => presignedUpload(session, file),
  send: (channelId, request) => messageApi.send(channelId, request),
  executeCommand: (channelId, commandId, rawInput) =>
    messageApi.executeCommand(channelId, commandId, rawInput),
};

export interface UploadFailure {
  itemId: string;
  error: unknown;
}

/**
 * Uploads the queued files in queue order. Items that already carry an
 * `objectKey` are reused. Stops at the first failure, marking that item.
 */
export async function uploadQueuedFiles(
  channelId: string,
  items: readonly QueuedAttachment[],
  services: Pick<ComposerServices, 'createUploadSession' | 'upload'>,
  update: (id: string, patch: AttachmentPatch) => void,
): Promise<{ objectKey: string; fileName: string }[]> {
  const stored: { objectKey: string; fileName: string }[] = [];
  for (const item of items) {
    if (item.objectKey) {
      stored.push({ objectKey: item.objectKey, fileName: item.file.name });
      continue;
    }
    update(item.id, { status: 'uploading', error: null });
    try {
      const session = await services.createUploadSession(channelId, {
        fileName: item.file.name,
        contentType: contentTypeOf(item.file),
        size: item.file.size,
      });
      await services.upload(session, item.file);
      update(item.id, {
        status: 'uploaded',
        objectKey: session.objectKey,
        publicUrl: session.publicUrl,
        error: null,
      });
      stored.push({ objectKey: session.objectKey, fileName: item.file.name });
    } catch (error) {
      update(item.id, { status: 'error', error: getApiErrorText(error, 'chat.uploadFailed') });
      throw new UploadFailedError(error);
    }
  }
  return stored;
}

export class UploadFailedError extends Error {
  constructor(readonly reason: unknown) {
    super('an attachment upload failed');
    this.name = 'UploadFailedError';
  }
}

export interface SendRequest {
  channelId: string;
  /** The display text (mentions as names). */
  displayText: string;
  /** The text with mention tokens. */
  encodedText: string;
  items: readonly QueuedAttachment[];
  replyToMessageId: string | null;
  command: SlashCommand | null;
  commandAmbiguous: boolean;
  linkPreview: LinkPreview | null;
  suppressLinkPreview: boolean;
}

export type SendOutcome =
  | { kind: 'nothing' }
  | { kind: 'refused'; message: string }
  | { kind: 'command-done' }
  | { kind: 'sent' }
  | { kind: 'failed'; message: string; stage: 'upload' | 'send' | 'command' };

/** Whether there is anything to send. */
export function canSend(text: string, queued: number): boolean {
  return text.trim() !== '' || queued > 0;
}

export async function runSend(
  request: SendRequest,
  services: ComposerServices,
  update: (id: string, patch: AttachmentPatch) => void,
): Promise<SendOutcome> {
  const { channelId } = request;
  if (!canSend(request.displayText, request.items.length)) return { kind: 'nothing' };
  const startsWithSlash = request.displayText.trimStart().startsWith('/');
  if (startsWithSlash && request.commandAmbiguous && !request.command) {
    return { kind: 'refused', message: t('chat.command.ambiguous') };
  }
  if (request.command && (request.items.length > 0 || request.replyToMessageId)) {
    return { kind: 'refused', message: t('chat.command.attachmentsUnsupported') };
  }
  if (request.command) {
    try {
      await services.executeCommand(channelId, request.command.id, request.displayText.trim());
      return { kind: 'command-done' };
    } catch (error) {
      return {
        kind: 'failed',
        stage: 'command',
        message: getApiErrorText(error, 'chat.sendFailed'),
      };
    }
  }
  let attachments: { objectKey: string; fileName: string }[];
  try {
    attachments = await uploadQueuedFiles(channelId, request.items, services, update);
  } catch (error) {
    const reason = error instanceof UploadFailedError ? error.reason : error;
    return {
      kind: 'failed',
      stage: 'upload',
      message: getApiErrorText(reason, 'chat.uploadFailed'),
    };
  }
  try {
    await services.send(channelId, {
      content: request.encodedText.trim(),
      replyToMessageId: request.replyToMessageId,
      attachments,
      ...(request.linkPreview ? { linkPreview: request.linkPreview } : {}),
      ...(request.suppressLinkPreview ? { suppressLinkPreview: true } : {}),
    });
    return { kind: 'sent' };
  } catch (error) {
    return { kind: 'failed', stage: 'send', message: getApiErrorText(error, 'chat.sendFailed') };
  }
}
