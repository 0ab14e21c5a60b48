import { describe, expect, it, vi } from 'vitest';
import { ApiError, type UploadSession } from '../../core/api';
import type { AttachmentPatch, QueuedAttachment } from './attachmentQueue';
import { runSend, type ComposerServices, type SendRequest } from './sendFlow';

function item(name: string): QueuedAttachment {
  return {
    id: name,
    file: new File(['abc'], name, { type: '' }),
    previewUrl: null,
    objectKey: null,
    publicUrl: null,
    status: 'pending',
    error: null,
  };
}

/** A queue that applies the send's patches, as the panel's queue does. */
function queueOf(names: string[]) {
  let items = names.map(item);
  return {
    get items() {
      return items;
    },
    update: (id: string, patch: AttachmentPatch) => {
      items = items.map((held) => (held.id === id ? { ...held, ...patch } : held));
    },
  };
}

function services(failUploadOf: Set<string> = new Set()) {
  const uploaded: string[] = [];
  const fake: ComposerServices = {
    createUploadSession: vi.fn(async (_channel, info): Promise<UploadSession> => ({
      uploadUrl: 'https://storage.example/bucket',
      fields: { key: `k/${info.fileName}` },
      objectKey: `k/${info.fileName}`,
      publicUrl: `https://cdn.example/${info.fileName}`,
    })),
    upload: vi.fn(async (_session, file: File) => {
      if (failUploadOf.has(file.name)) throw new Error('Dosya yüklenemedi (500).');
      uploaded.push(file.name);
    }),
    send: vi.fn(async () => ({})),
    executeCommand: vi.fn(async () => undefined),
  };
  return { fake, uploaded };
}

function request(overrides: Partial<SendRequest>): SendRequest {
  return {
    channelId: 'ch',
    displayText: '',
    encodedText: '',
    items: [],
    replyToMessageId: null,
    command: null,
    commandAmbiguous: false,
    linkPreview: null,
    suppressLinkPreview: false,
    ...overrides,
  };
}

describe('sending with attachments', () => {
  it('resumes after the second of three uploads failed: only the second and third go up again', async () => {
    const queue = queueOf(['one.png', 'two.pdf', 'three.txt']);
    const failing = new Set(['two.pdf']);
    const { fake, uploaded } = services(failing);

    const first = await runSend(request({ items: queue.items }), fake, queue.update);
    expect(first).toEqual({
      kind: 'failed',
      stage: 'upload',
      message: 'The file could not be uploaded',
    });
    expect(queue.items.map((i) => [i.status, i.objectKey])).toEqual([
      ['uploaded', 'k/one.png'],
      ['error', null],
      ['pending', null],
    ]);
    expect(queue.items[1].error).toBe('The file could not be uploaded');
    expect(fake.send).not.toHaveBeenCalled();

    failing.clear();
    const second = await runSend(request({ items: queue.items }), fake, queue.update);
    expect(second).toEqual({ kind: 'sent' });
    expect(uploaded).toEqual(['one.png', 'two.pdf', 'three.txt']);
    expect(vi.mocked(fake.createUploadSession).mock.calls.map((call) => call[1])).toEqual([
      { fileName: 'one.png', contentType: 'image/png', size: 3 },
      { fileName: 'two.pdf', contentType: 'application/pdf', size: 3 },
      { fileName: 'two.pdf', contentType: 'application/pdf', size: 3 },
      { fileName: 'three.txt', contentType: 'application/octet-stream', size: 3 },
    ]);
    expect(fake.send).toHaveBeenCalledWith('ch', {
      content: '',
      replyToMessageId: null,
      attachments: [
        { objectKey: 'k/one.png', fileName: 'one.png' },
        { objectKey: 'k/two.pdf', fileName: 'two.pdf' },
        { objectKey: 'k/three.txt', fileName: 'three.txt' },
      ],
    });
  });

  it('shows the service text of a refused upload session on the item and in the outcome', async () => {
    const queue = queueOf(['big.bin']);
    const { fake } = services();
    fake.createUploadSession = vi.fn(async () => {
      throw new ApiError('http', 429, { code: 'messages.attachment_rate_limited' });
    });
    const outcome = await runSend(request({ items: queue.items }), fake, queue.update);
    expect(outcome.kind).toBe('failed');
    expect(queue.items[0].status).toBe('error');
    expect(queue.items[0].error).not.toBe('The file could not be uploaded');
    expect(outcome).toMatchObject({ message: queue.items[0].error });
  });
});

describe('sending text', () => {
  it('posts the trimmed encoded text with the reply and the preview fields', async () => {
    const { fake } = services();
    const preview = { url: 'https://a.example', title: 'A' };
    await runSend(
      request({
        displayText: '  hi @Ally https://a.example ',
        encodedText: '  hi <@11111111-1111-1111-1111-111111111111> https://a.example ',
        replyToMessageId: 'm9',
        linkPreview: preview,
      }),
      fake,
      () => {},
    );
    expect(fake.send).toHaveBeenCalledWith('ch', {
      content: 'hi <@11111111-1111-1111-1111-111111111111> https://a.example',
      replyToMessageId: 'm9',
      attachments: [],
      linkPreview: preview,
    });
  });

  it('sends the suppression flag only for a dismissed preview', async () => {
    const { fake } = services();
    await runSend(
      request({ displayText: 'x', encodedText: 'x', suppressLinkPreview: true }),
      fake,
      () => {},
    );
    expect(vi.mocked(fake.send).mock.calls[0][1]).toMatchObject({ suppressLinkPreview: true });
  });

  it('does nothing for a blank draft without files', async () => {
    const { fake } = services();
    expect(await runSend(request({ displayText: '   ' }), fake, () => {})).toEqual({
      kind: 'nothing',
    });
    expect(fake.send).not.toHaveBeenCalled();
  });

  it('reports the send failure text', async () => {
    const { fake } = services();
    fake.send = vi.fn(async () => {
      throw new ApiError('http', 500, null);
    });
    expect(await runSend(request({ displayText: 'x', encodedText: 'x' }), fake, () => {})).toEqual({
      kind: 'failed',
      stage: 'send',
      message: 'The message could not be sent',
    });
  });
});

describe('sending a slash command', () => {
  const roll = { id: 'c1', name: 'roll', description: '', botDisplayName: 'Dicey' };

  it('executes a resolved command with the whole trimmed text', async () => {
    const { fake } = services();
    const outcome = await runSend(
      request({ displayText: ' /roll 2d6 ', command: roll }),
      fake,
      () => {},
    );
    expect(outcome).toEqual({ kind: 'command-done' });
    expect(fake.executeCommand).toHaveBeenCalledWith('ch', 'c1', '/roll 2d6');
    expect(fake.send).not.toHaveBeenCalled();
  });

  it.each([
    [
      'an ambiguous name',
      { displayText: '/roll', commandAmbiguous: true },
      'This command is registered by more than one bot. Pick a bot from the list and try again.',
    ],
    [
      'a command with files',
      { displayText: '/roll', command: roll, items: [item('a.txt')] },
      'Slash commands cannot currently be used together with attachments or replies.',
    ],
    [
      'a command with a reply',
      { displayText: '/roll', command: roll, replyToMessageId: 'm1' },
      'Slash commands cannot currently be used together with attachments or replies.',
    ],
  ])('refuses %s', async (_name, overrides, message) => {
    const { fake } = services();
    expect(await runSend(request(overrides), fake, () => {})).toEqual({ kind: 'refused', message });
    expect(fake.executeCommand).not.toHaveBeenCalled();
    expect(fake.send).not.toHaveBeenCalled();
  });

  it('posts a slash text that names no command as a message', async () => {
    const { fake } = services();
    await runSend(request({ displayText: '/shrug', encodedText: '/shrug' }), fake, () => {});
    expect(fake.send).toHaveBeenCalledWith('ch', expect.objectContaining({ content: '/shrug' }));
  });
});
