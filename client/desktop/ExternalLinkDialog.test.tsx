import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { toastStore } from '../core/stores/toastStore';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { linkOpenStore, requestExternalLink } from './externalLinks';
import { installFakeHost } from './testHost';

beforeEach(() => {
  linkOpenStore.getState().clearPendingLink();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  delete window.__MURVANE_HOST__;
});

describe('ExternalLinkDialog', () => {
  test('shows nothing without a pending link', () => {
    const { container } = render(<ExternalLinkDialog />);
    expect(container.innerHTML).toBe('');
  });

  test('shows the link and opens it through the host', async () => {
    const host = installFakeHost(() => null);
    render(<ExternalLinkDialog />);
    act(() => requestExternalLink('https://www.example.com/docs?a=1', ' Docs '));
    const dialog = screen.getByRole('dialog');
    expect(dialog.getAttribute('aria-labelledby')).toBe('external-link-modal-title');
    expect(dialog.querySelector('.external-link-modal-name')?.textContent).toBe('Docs');
    expect(dialog.querySelector('.external-link-modal-host')?.textContent).toBe('example.com');
    expect(dialog.querySelector('code')?.getAttribute('title')).toBe(
      'https://www.example.com/docs?a=1',
    );
    await act(async () => {
      fireEvent.click(dialog.querySelector('.external-link-modal-open') as Element);
    });
    expect(host.invoke).toHaveBeenCalledWith('open_external_url', {
      url: 'https://www.example.com/docs?a=1',
    });
    expect(linkOpenStore.getState().pendingLink).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('a failed open shows the error toast and keeps the dialog', async () => {
    installFakeHost(() => {
      throw 'Varsayılan tarayıcı başlatılamadı.';
    });
    render(<ExternalLinkDialog />);
    act(() => requestExternalLink('https://example.com/'));
    await act(async () => {
      fireEvent.click(document.querySelector('.external-link-modal-open') as Element);
    });
    expect(linkOpenStore.getState().pendingLink?.url).toBe('https://example.com/');
    expect(toastStore.getState().toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['error', 'The link could not be opened.'],
    ]);
  });

  test('cancel and a click on the backdrop clear the link; a click inside does not', () => {
    render(<ExternalLinkDialog />);
    act(() => requestExternalLink('https://example.com/'));
    fireEvent.click(screen.getByRole('dialog'));
    expect(linkOpenStore.getState().pendingLink).not.toBeNull();
    fireEvent.click(document.querySelector('.external-link-backdrop') as Element);
    expect(linkOpenStore.getState().pendingLink).toBeNull();
    act(() => requestExternalLink('https://example.com/'));
    fireEvent.click(document.querySelector('.external-link-modal-cancel') as Element);
    expect(linkOpenStore.getState().pendingLink).toBeNull();
  });
});
