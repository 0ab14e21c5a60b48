import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { serverStore, toastStore } from '../../core/stores';
import { configureContentActions, resetContentActions } from './contentActions';
import { LinkPreviewCard } from './LinkPreviewCard';
import { setLinkOpenHandler } from './linkOpen';
import { MessageBubble } from './MessageBubble';
import { ALICE, attachment, installServer, message } from './testFixtures';

let restoreLink: () => void = () => {};

beforeEach(() => {
  installServer();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  restoreLink();
  resetContentActions();
  serverStore.getState().reset();
});

const toasts = () => toastStore.getState().toasts.map(({ message, type }) => ({ message, type }));

describe('bubble parts', () => {
  it('shows pinned badge, reply excerpt, forward banner, content and edited marker', () => {
    const onShowRevisions = vi.fn();
    const { container } = render(
      <MessageBubble
        message={message({
          pinnedAt: '2024-01-02T00:00:00Z',
          editedAt: '2024-01-02T00:00:00Z',
          content: 'hello',
          replyTo: {
            authorId: ALICE,
            authorDisplayName: 'Alice',
            content: `ping  <@${ALICE}>\n there`,
            isDeleted: false,
          },
          forwardedFrom: { channelName: 'general', authorDisplayName: 'Bob' },
        })}
        onShowRevisions={onShowRevisions}
      />,
    );
    expect(container.querySelector('.message-pinned-badge')?.textContent).toBe('Pinned');
    expect(container.querySelector('.message-reply-excerpt')?.textContent).toBe('ping @Ally there');
    expect(container.querySelector('.message-forward-banner')?.textContent).toBe(
      '↪ Forwarded from #general by Bob',
    );
    expect(container.querySelector('.message-content')?.textContent).toBe('hello');
    fireEvent.click(screen.getByRole('button', { name: 'Edited' }));
    expect(onShowRevisions).toHaveBeenCalledOnce();
  });

  it('a deleted reply target reads "Deleted message"', () => {
    const { container } = render(
      <MessageBubble
        message={message({
          content: 'x',
          replyTo: { authorId: ALICE, authorDisplayName: 'A', content: 'secret', isDeleted: true },
        })}
      />,
    );
    expect(container.querySelector('.message-reply-excerpt')?.textContent).toBe('Deleted message');
  });

  it('a message that is only its previewed address shows just the card', () => {
    const { container } = render(
      <MessageBubble
        message={message({
          content: ' https://www.example.com/page ',
          linkPreview: { url: 'https://www.example.com/page', title: 'Example page' },
        })}
      />,
    );
    expect(container.querySelector('.message-content')).toBeNull();
    const card = container.querySelector('.link-preview-card')!;
    expect(card.querySelector('.link-preview-card-site')?.textContent).toBe('example.com');
    expect(card.querySelector('.link-preview-card-title')?.textContent).toBe('Example page');
  });

  it('an address equal to its preview image is an image embed that opens the viewer', () => {
    const openMediaViewer = vi.fn();
    configureContentActions({ openMediaViewer });
    const url = 'https://cdn.example/cat.png';
    const { container } = render(
      <MessageBubble message={message({ content: url, linkPreview: { url, imageUrl: url } })} />,
    );
    expect(container.querySelector('.link-preview-card')).toBeNull();
    const img = container.querySelector('.message-media-embed img')!;
    expect(img.getAttribute('src')).toBe(url);
    expect(img.getAttribute('loading')).toBe('lazy');
    expect(img.getAttribute('draggable')).toBe('false');
    fireEvent.click(container.querySelector('.message-media-embed')!);
    expect(openMediaViewer).toHaveBeenCalledWith(url, 'cat.png');
  });

  it('the embed menu saves the picture and closes on Escape', async () => {
    const saveFile = vi.fn(async () => ({ cancelled: false, path: '/home/u/cat.gif' }));
    configureContentActions({ saveFile });
    const preview = {
      url: 'https://g.io/v/1',
      siteName: 'KLIPY',
      imageUrl: 'https://g.io/m/abc',
      title: 'Dancing cat',
    };
    const { container } = render(
      <MessageBubble message={message({ content: preview.url, linkPreview: preview })} />,
    );
    const embed = container.querySelector('.message-media-embed')!;
    fireEvent.contextMenu(embed, { clientX: 30, clientY: 40 });
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(embed, { clientX: 30, clientY: 40 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Save' }));
    await waitFor(() => expect(toasts()).toEqual([{ message: 'File saved', type: 'success' }]));
    expect(saveFile).toHaveBeenCalledWith('https://g.io/m/abc', 'Dancing_cat.png');
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('LinkPreviewCard', () => {
  it('opens the link with the shown title; dismissing does not open it', () => {
    const opened = vi.fn();
    restoreLink = setLinkOpenHandler(opened);
    const onDismiss = vi.fn();
    render(
      <LinkPreviewCard
        url="https://news.example/a"
        preview={{ url: 'https://news.example/a', title: '  Headline ', description: ' ' }}
        onDismiss={onDismiss}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Bağlantı önizlemesini gizle' }));
    expect(onDismiss).toHaveBeenCalledOnce();
    expect(opened).not.toHaveBeenCalled();
    expect(document.querySelector('.link-preview-card-description')).toBeNull();
    fireEvent.click(document.querySelector('.link-preview-card')!);
    expect(opened).toHaveBeenCalledWith('https://news.example/a', 'Headline');
  });

  it('shows the loading texts and is not drawn with neither address nor loading', () => {
    const { container, rerender } = render(<LinkPreviewCard url="https://x.io" loading />);
    expect(container.querySelector('.link-preview-card-title')?.textContent).toBe(
      'Bağlantı önizlemesi hazırlanıyor',
    );
    expect(container.querySelector('.link-preview-card-description')?.textContent).toBe(
      'Sayfa bilgileri yükleniyor...',
    );
    rerender(<LinkPreviewCard url={null} />);
    expect(container.querySelector('.link-preview-card')).toBeNull();
  });

  it('an image address that is not a web address is not loaded', () => {
    const { container } = render(
      <LinkPreviewCard
        url="https://x.io"
        preview={{ url: 'https://x.io', imageUrl: 'javascript:alert(1)' }}
      />,
    );
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.link-preview-card-site')?.textContent).toBe('x.io');
  });
});

describe('attachments', () => {
  it('audio plays inline loading only metadata', () => {
    const { container } = render(
      <MessageBubble
        message={message({ attachments: [attachment('a1', { contentType: 'audio/ogg' })] })}
        channelId="ch-1"
      />,
    );
    const audio = container.querySelector('audio')!;
    expect(audio.getAttribute('preload')).toBe('metadata');
    expect(audio.hasAttribute('controls')).toBe(true);
    expect(audio.getAttribute('src')).toBe('https://files.example/a1');
    expect(screen.getByRole('list', { name: 'Message attachments' })).toBeTruthy();
  });

  it('an image thumbnail switches to the access address; a failed lookup keeps the url', async () => {
    const getAttachmentAccessUrl = vi.fn(async (_c: string, _m: string, id: string) => {
      if (id === 'bad') throw new Error('nope');
      return `https://signed.example/${id}?sig=1`;
    });
    const openAttachmentViewer = vi.fn();
    configureContentActions({ getAttachmentAccessUrl, openAttachmentViewer });
    render(
      <MessageBubble
        channelId="ch-1"
        message={message({
          attachments: [
            attachment('good', { isImage: true, fileName: 'cat.png', sizeBytes: 1024 }),
            attachment('bad', { isImage: true, fileName: 'dog.png' }),
          ],
        })}
      />,
    );
    const good = screen.getByRole('button', { name: 'Preview image cat.png' });
    await waitFor(() =>
      expect(good.querySelector('img')?.getAttribute('src')).toBe(
        'https://signed.example/good?sig=1',
      ),
    );
    expect(good.className).toBe('message-attachment is-image');
    expect(good.textContent).toContain('1.0 KB');
    const bad = screen.getByRole('button', { name: 'Preview image dog.png' });
    expect(bad.querySelector('img')?.getAttribute('src')).toBe('https://files.example/bad');
    expect(getAttachmentAccessUrl).toHaveBeenCalledWith('ch-1', 'm-1', 'good');
    fireEvent.click(good);
    expect(openAttachmentViewer).toHaveBeenCalledWith(
      'https://signed.example/good?sig=1',
      'cat.png',
    );
  });

  function renderFile() {
    return render(
      <MessageBubble
        channelId="ch-1"
        message={message({ attachments: [attachment('f1', { fileName: 'report.pdf' })] })}
      />,
    );
  }

  it('in the host a file is saved from its access address and confirmed', async () => {
    let finish: (value: { cancelled: boolean; path: string }) => void = () => {};
    const saveFile = vi.fn(
      () => new Promise<{ cancelled: boolean; path: string }>((resolve) => (finish = resolve)),
    );
    configureContentActions({
      savesToDisk: () => true,
      saveFile,
      getAttachmentAccessUrl: async () => 'https://signed.example/f1',
    });
    renderFile();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const busy = await screen.findByRole('button', { name: 'Saving...' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    expect(saveFile).toHaveBeenCalledWith('https://signed.example/f1', 'report.pdf');
    await act(async () => finish({ cancelled: false, path: '/tmp/report.pdf' }));
    expect(toasts()).toEqual([{ message: 'File saved', type: 'success' }]);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it.each([
    ['a cancelled save shows nothing', async () => ({ cancelled: true }), []],
    [
      'a browser download says so',
      async () => ({ cancelled: false }),
      [{ message: 'Download started', type: 'success' }],
    ],
    [
      'a failure shows its own text',
      async () => Promise.reject(new Error('Disk full')),
      [{ message: 'Disk full', type: 'error' }],
    ],
    [
      'a failure without text shows the fallback',
      async () => Promise.reject(new Error('')),
      [{ message: 'The file could not be saved', type: 'error' }],
    ],
  ])('%s', async (_name, saveFile, expected) => {
    configureContentActions({
      savesToDisk: () => false,
      saveFile,
      getAttachmentAccessUrl: async () => 'https://s.io/f1',
    });
    renderFile();
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Download' })).toBeTruthy());
    await waitFor(() => expect(toasts()).toEqual(expected));
  });

  it('a failed access lookup is reported and nothing is downloaded', async () => {
    const saveFile = vi.fn();
    configureContentActions({
      saveFile,
      getAttachmentAccessUrl: async () => {
        throw new ApiError('http', 404, { code: 'NoSuchCodeAnywhere' });
      },
    });
    renderFile();
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() =>
      expect(toasts()).toEqual([{ message: 'The file could not be saved', type: 'error' }]),
    );
    expect(saveFile).not.toHaveBeenCalled();
  });
});
