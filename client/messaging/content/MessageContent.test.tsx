import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serverStore } from '../../core/stores';
import { configureContentActions, resetContentActions } from './contentActions';
import { setLinkOpenHandler } from './linkOpen';
import { MessageContent } from './MessageContent';
import { ALICE, BOB, MODS, QUIET, SERVER, UNKNOWN, installServer } from './testFixtures';

let restoreLink: () => void = () => {};

beforeEach(installServer);
afterEach(() => {
  cleanup();
  restoreLink();
  resetContentActions();
  serverStore.getState().reset();
});

function pills(container: HTMLElement) {
  return [...container.querySelectorAll('.message-mention-pill')].map((pill) => ({
    tag: pill.tagName.toLowerCase(),
    className: pill.className,
    text: pill.textContent,
    color: (pill as HTMLElement).style.color,
  }));
}

describe('MessageContent mentions', () => {
  it('draws users as buttons and roles as pills, with labels and colours', () => {
    const { container } = render(
      <MessageContent content={`<@${ALICE}> <@${BOB}> <@&${MODS}> <@&${QUIET}>`} />,
    );
    expect(pills(container)).toEqual([
      // nickname first; top coloured role (Admins, position 9)
      {
        tag: 'button',
        className: 'message-mention-pill',
        text: '@Ally',
        color: 'rgb(170, 34, 34)',
      },
      // only the default role: no colour
      { tag: 'button', className: 'message-mention-pill', text: '@Bob', color: '' },
      {
        tag: 'span',
        className: 'message-mention-pill is-role',
        text: '@Mods',
        color: 'rgb(34, 170, 34)',
      },
      { tag: 'span', className: 'message-mention-pill is-role', text: '@Quiet', color: '' },
    ]);
  });

  it('names unknown users and roles with the fallback labels', () => {
    const { container } = render(<MessageContent content={`<@${UNKNOWN}> <@&${UNKNOWN}>`} />);
    expect(pills(container).map((pill) => pill.text)).toEqual(['@mention', '@role']);
  });

  it('outside a server a user mention is a plain pill that finds no member', () => {
    serverStore.getState().setActiveServer(null);
    const { container } = render(<MessageContent content={`<@${ALICE}>`} />);
    expect(pills(container)).toEqual([
      { tag: 'span', className: 'message-mention-pill is-role', text: '@mention', color: '' },
    ]);
  });

  it('clicking a user pill opens the member popout anchored at it', () => {
    const openMemberPopout = vi.fn();
    configureContentActions({ openMemberPopout });
    render(<MessageContent content={`hey <@${ALICE}>`} />);
    fireEvent.click(screen.getByRole('button', { name: '@Ally' }));
    expect(openMemberPopout).toHaveBeenCalledWith({
      serverId: SERVER,
      userId: ALICE,
      anchorRect: { left: 0, top: 0, width: 0, height: 0 },
      source: 'message-mention',
    });
  });

  it('with mentions off shows the tokens as typed', () => {
    const { container } = render(
      <MessageContent content={`<@${ALICE}> @here`} enableMentions={false} />,
    );
    expect(container.textContent).toBe(`<@${ALICE}> @here`);
    expect(pills(container)).toEqual([
      { tag: 'span', className: 'message-mention-pill is-broadcast', text: '@here', color: '' },
    ]);
  });

  it('draws broadcasts as pills keeping their case, not clickable', () => {
    const { container } = render(<MessageContent content="@EveryOne look (@here)" />);
    expect(pills(container)).toEqual([
      { tag: 'span', className: 'message-mention-pill is-broadcast', text: '@EveryOne', color: '' },
      { tag: 'span', className: 'message-mention-pill is-broadcast', text: '@here', color: '' },
    ]);
    expect(container.textContent).toBe('@EveryOne look (@here)');
  });
});

describe('MessageContent links', () => {
  it('a click asks the link opener and does not navigate', () => {
    const opened = vi.fn();
    restoreLink = setLinkOpenHandler(opened);
    const before = window.location.href;
    render(<MessageContent content="read https://example.com/a?b=1). now" />);
    const anchor = screen.getByRole('link');
    expect(anchor.textContent).toBe('https://example.com/a?b=1');
    expect(anchor.className).toBe('message-inline-link');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    anchor.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(opened).toHaveBeenCalledWith('https://example.com/a?b=1', 'https://example.com/a?b=1');
    expect(window.location.href).toBe(before);
  });

  it('a middle click is kept from opening the address in the client', () => {
    const opened = vi.fn();
    restoreLink = setLinkOpenHandler(opened);
    render(<MessageContent content="https://example.com" />);
    const aux = new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 });
    screen.getByRole('link').dispatchEvent(aux);
    expect(aux.defaultPrevented).toBe(true);
    expect(opened).toHaveBeenCalledWith('https://example.com', 'https://example.com');
  });

  it('without an installed opener a click only logs', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    render(<MessageContent content="https://example.com" />);
    fireEvent.click(screen.getByRole('link'));
    expect(info).toHaveBeenCalledWith(
      expect.stringContaining('[messaging]'),
      'https://example.com',
    );
  });
});

describe('hostile content stays inert text', () => {
  it.each([
    '<img src=x onerror=alert(1)>',
    '<script>alert(1)</script>',
    '<a href="javascript:alert(1)">x</a>',
    '<iframe src="https://evil.io"></iframe><svg onload=alert(1)>',
    '&lt;b&gt; &amp; <b>bold</b>',
  ])('%s', (content) => {
    const { container } = render(<MessageContent content={content} />);
    const root = container.querySelector('.message-content')!;
    expect(root.textContent).toBe(content);
    expect(root.querySelectorAll('*')).toHaveLength(0);
  });

  it('javascript: and data: addresses never become links', () => {
    const { container } = render(
      <MessageContent content="javascript:alert(1) JAVASCRIPT://x data:text/html,<b>x</b>" />,
    );
    expect(container.querySelectorAll('a')).toHaveLength(0);
  });

  it('every href is a web address', () => {
    const { container } = render(
      <MessageContent content={'https://a.io/"onmouseover=alert(1) http://b.io/javascript:x'} />,
    );
    const hrefs = [...container.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(hrefs).toHaveLength(2);
    for (const href of hrefs) expect(href).toMatch(/^https?:\/\//);
    expect(container.querySelector('[onmouseover]')).toBeNull();
  });
});
