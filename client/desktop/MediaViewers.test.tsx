import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { toastStore } from '../core/stores/toastStore';
import type { Attachment } from '../core/types';
import { configureContentActions, resetContentActions } from '../messaging/content/contentActions';
import { AttachmentImageViewer, MediaViewer, mediaFileName } from './MediaViewers';
import { installFakeHost } from './testHost';

const attachment: Attachment = {
  id: 'att-1',
  fileName: 'photo.png',
  url: 'https://files.example/stored/photo.png',
  contentType: 'image/png',
  sizeBytes: 2048,
  isImage: true,
};

beforeEach(() => toastStore.setState({ toasts: [] }));
afterEach(() => {
  cleanup();
  resetContentActions();
  delete window.__MURVANE_HOST__;
});

const toasts = () => toastStore.getState().toasts.map((toast) => [toast.type, toast.message]);

describe('mediaFileName', () => {
  test.each([
    ['https://x.example/a/cat.gif?s=1', null, 'given.png', 'given.png'],
    ['https://x.example/a/cat.webp', 'Title', null, 'cat.webp'],
    ['https://x.example/a/clip?format=.GIF', null, null, 'media.gif'],
    ['https://x.example/a/clip?f=.webp', 'Funny cat: #1!', null, 'Funny_cat_1_.webp'],
    ['https://x.example/a/clip', 'şeker', null, '_eker.png'],
    ['not an address', null, null, 'media.png'],
  ])('%s (%s, %s)', (url, title, fileName, expected) => {
    expect(mediaFileName(url, title, fileName)).toBe(expected);
  });
});

describe('AttachmentImageViewer', () => {
  test('shows the access address, locks scrolling and closes with Escape', async () => {
    const access = vi.fn(async () => 'https://files.example/signed/photo.png');
    configureContentActions({ getAttachmentAccessUrl: access });
    const onClose = vi.fn();
    render(
      <AttachmentImageViewer
        channelId="c"
        messageId="m"
        attachment={attachment}
        onClose={onClose}
      />,
    );
    expect(screen.getByText('Loading image...')).toBeTruthy();
    expect(document.body.style.overflow).toBe('hidden');
    const image = await screen.findByRole('img');
    expect(image.getAttribute('src')).toBe('https://files.example/signed/photo.png');
    expect(access).toHaveBeenCalledWith('c', 'm', 'att-1');
    expect(screen.getByRole('dialog', { name: 'photo.png preview' })).toBeTruthy();
    expect(screen.getByText('2.0 KB')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Download' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
    cleanup();
    expect(document.body.style.overflow).toBe('');
  });

  test('falls back to the stored address when access fails', async () => {
    configureContentActions({ getAttachmentAccessUrl: async () => Promise.reject(new Error('x')) });
    render(
      <AttachmentImageViewer
        channelId="c"
        messageId="m"
        attachment={attachment}
        onClose={vi.fn()}
      />,
    );
    expect((await screen.findByRole('img')).getAttribute('src')).toBe(attachment.url);
  });

  test('in the host: saved shows a toast, cancelled shows none, a rejection the fallback', async () => {
    const answers: unknown[] = ['/home/u/photo.png', null];
    const host = installFakeHost(() => {
      if (answers.length === 0) throw 'Dosya indirilemedi.';
      return answers.shift();
    });
    configureContentActions({ getAttachmentAccessUrl: async () => 'https://files.example/s' });
    const onClose = vi.fn();
    render(
      <AttachmentImageViewer
        channelId="c"
        messageId="m"
        attachment={attachment}
        onClose={onClose}
      />,
    );
    const save = await screen.findByRole('button', { name: 'Save' });
    for (let i = 0; i < 3; i += 1) {
      await act(async () => {
        fireEvent.click(save);
      });
    }
    expect(host.invoke).toHaveBeenCalledWith('download_attachment_to_path', {
      url: 'https://files.example/s',
      fileName: 'photo.png',
    });
    expect(toasts()).toEqual([
      ['success', 'File saved'],
      ['error', 'The file could not be saved'],
    ]);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('MediaViewer', () => {
  test('a browser download confirms that it started', async () => {
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    render(<MediaViewer url="https://media.example/x?f=.GIF" onClose={vi.fn()} />);
    expect(screen.getByRole('dialog', { name: 'media.gif preview' })).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    });
    expect(toasts()).toEqual([['success', 'Download started']]);
  });

  test('a click on the backdrop closes it', () => {
    const onClose = vi.fn();
    render(<MediaViewer url="https://media.example/a.png" title="A" onClose={onClose} />);
    fireEvent.click(screen.getByRole('img'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
