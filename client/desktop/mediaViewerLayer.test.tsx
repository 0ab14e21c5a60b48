import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { authStore } from '../core/session/authStore';
import { contentActions, resetContentActions } from '../messaging/content/contentActions';
import { installMediaViewers, openViewer } from './mediaViewerLayer';

let uninstall: () => void = () => undefined;

beforeEach(() => {
  authStore.setState({ isAuthenticated: true });
  uninstall = installMediaViewers();
});

afterEach(() => {
  act(() => uninstall());
  resetContentActions();
});

const viewer = () => screen.queryByRole('dialog');

describe('the media viewers of message content', () => {
  test.each([
    ['an image attachment', () => contentActions().openAttachmentViewer],
    ['a media address', () => contentActions().openMediaViewer],
  ])('%s opens full size and closes with Escape', async (_name, action) => {
    act(() => action()('https://files.example/a/photo.png?sig=1', 'photo.png'));
    // The viewers' code loads on first use.
    const dialog = await screen.findByRole('dialog');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.querySelector('img')?.getAttribute('src')).toBe(
      'https://files.example/a/photo.png?sig=1',
    );
    expect(dialog.querySelector('.image-preview-name')?.textContent).toBe('photo.png');
    act(() => {
      fireEvent.keyDown(document, { key: 'Escape' });
    });
    expect(viewer()).toBeNull();
    expect(openViewer()).toBeNull();
  });

  test('a second request replaces the open picture; the close button closes it', async () => {
    act(() => contentActions().openAttachmentViewer('https://f.example/1.png', 'one.png'));
    act(() => contentActions().openAttachmentViewer('https://f.example/2.png', 'two.png'));
    expect(await screen.findAllByRole('dialog')).toHaveLength(1);
    expect(viewer()!.querySelector('.image-preview-name')?.textContent).toBe('two.png');
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Close preview' }));
    });
    expect(viewer()).toBeNull();
  });

  test('signing out closes the viewer', async () => {
    act(() => contentActions().openAttachmentViewer('https://f.example/1.png', 'one.png'));
    expect(await screen.findByRole('dialog')).not.toBeNull();
    act(() => authStore.setState({ isAuthenticated: false }));
    expect(viewer()).toBeNull();
  });

  test('removing the viewers gives the requests back to the earlier handlers', () => {
    act(() => uninstall());
    uninstall = () => undefined;
    act(() => contentActions().openAttachmentViewer('https://f.example/1.png', 'one.png'));
    expect(viewer()).toBeNull();
    expect(document.querySelector('.media-viewer-layer')).toBeNull();
  });
});
