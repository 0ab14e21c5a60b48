// Benchmark page for the timeline: two channels of synthetic messages held in
// the store, the list drawn as in the product, and hooks for the benchmark
// script to scroll and switch channels. Not part of the product bundle.
import { useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import '@assets/styles/app.css';
import '@assets/styles/messaging-content.css';
import '@assets/styles/timeline.css';
import type { ChannelMessagePage } from '../../../core/api';
import { authStore } from '../../../core/session';
import { channelMessageStore } from '../../../core/stores';
import type { ChannelMessage, ChannelReadState } from '../../../core/types';
import { MessageList } from '../MessageList';
import type { TimelineApi } from '../timelineLoader';

const params = new URLSearchParams(location.search);
const COUNT = Number(params.get('count') ?? 100_000);
const CHANNELS = ['bench-a', 'bench-b'];
const ME = '00000000-0000-4000-8000-00000000000a';
const AUTHORS = Array.from({ length: 12 }, (_, i) => ({
  id: `00000000-0000-4000-8000-0000000001${String(i).padStart(2, '0')}`,
  name: `Member ${i + 1}`,
}));
const WORDS = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor'.split(
  ' ',
);

function synthetic(channelId: string, count: number): ChannelMessage[] {
  const start = Date.parse('2023-01-01T00:00:00Z');
  let time = start;
  let seed = channelId.length * 7919;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const list: ChannelMessage[] = new Array(count);
  let author = AUTHORS[0];
  for (let i = 0; i < count; i += 1) {
    if (next() < 0.35) author = AUTHORS[Math.floor(next() * AUTHORS.length)];
    time += next() < 0.1 ? 600_000 : Math.floor(next() * 90_000);
    const words = 3 + Math.floor(next() * (next() < 0.1 ? 80 : 18));
    let content = '';
    for (let w = 0; w < words; w += 1) content += `${WORDS[Math.floor(next() * WORDS.length)]} `;
    if (next() < 0.05) content += 'https://example.com/page';
    list[i] = {
      id: `${channelId}-${i}`,
      channelId,
      authorId: author.id,
      authorDisplayName: author.name,
      content: content.trim(),
      createdAt: new Date(time).toISOString(),
      isDeleted: false,
      attachments: [],
      reactions: [],
    };
  }
  return list;
}

const held = new Map(CHANNELS.map((id) => [id, synthetic(id, COUNT)]));

// The whole held history comes back as the newest page; read-state updates succeed.
const benchApi: TimelineApi = {
  getMessages: async (channelId): Promise<ChannelMessagePage> => {
    const messages = held.get(channelId) ?? [];
    return { messages, hasMore: false, oldestId: messages[0]?.id ?? null };
  },
  getMessageContext: async () => Promise.reject(new Error('no context in the benchmark')),
  updateReadState: async (channelId, lastReadMessageId): Promise<ChannelReadState> => ({
    channelId,
    unreadCount: 0,
    lastReadMessageId,
  }),
};

authStore.setState({
  isAuthenticated: true,
  user: {
    id: ME,
    username: 'bench',
    displayName: 'Bench',
    email: 'bench@example.test',
    avatarUrl: null,
    bannerUrl: null,
    aboutMe: null,
    pronouns: null,
    status: 'online',
    isPlatformAdmin: false,
    allowDirectMessagesFromNonFriends: true,
  },
});
for (const [id, messages] of held) {
  channelMessageStore.getState().setMessages(id, messages, false, messages[0]?.id ?? null);
}

// The shown channel lives in a tiny external store the page subscribes to.
let shownChannel = CHANNELS[0];
const listeners = new Set<() => void>();
function showChannel(id: string): void {
  shownChannel = id;
  listeners.forEach((listener) => listener());
}
function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
const noop = () => {};

function BenchPage() {
  const channelId = useSyncExternalStore(subscribe, () => shownChannel);
  return (
    <MessageList
      key={channelId}
      channelId={channelId}
      canManageMessages={false}
      canReact={false}
      canManageReactions={false}
      channelServerId={null}
      onPinsChanged={noop}
      api={benchApi}
    />
  );
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

function list(): HTMLElement {
  const element = document.querySelector<HTMLElement>('.message-list');
  if (!element) throw new Error('no message list');
  return element;
}

/**
 * Resolves with the time of the frame that shows the newest row of the
 * channel: the row is in the document at one frame's callbacks, so it is
 * painted in that frame and on screen by the next one.
 */
async function shown(channelId: string): Promise<number> {
  const last = `${channelId}-${COUNT - 1}`;
  for (let i = 0; i < 600; i += 1) {
    await frame();
    if (document.querySelector(`[data-message-id="${last}"]`)) break;
  }
  return frame();
}

declare global {
  interface Window {
    murvaneBench?: {
      ready: Promise<void>;
      switchTo: (channelId: string) => Promise<number>;
      scroll: (
        pixelsPerFrame: number,
        frames: number,
      ) => Promise<{ frameMs: number[]; rows: number }>;
      channels: string[];
    };
  }
}

window.murvaneBench = {
  channels: CHANNELS,
  ready: shown(CHANNELS[0]).then(() => undefined),
  switchTo: async (channelId) => {
    const started = performance.now();
    showChannel(channelId);
    const drawn = await shown(channelId);
    // Let the engine settle so one switch does not spill into the next.
    await frame();
    return drawn - started;
  },
  scroll: async (pixelsPerFrame, frames) => {
    const element = list();
    element.dispatchEvent(new WheelEvent('wheel'));
    const frameMs: number[] = [];
    let rows = 0;
    let previous = await frame();
    for (let i = 0; i < frames; i += 1) {
      element.scrollTop -= pixelsPerFrame;
      const now = await frame();
      frameMs.push(now - previous);
      previous = now;
      rows = Math.max(rows, element.querySelectorAll('.message-row').length);
    }
    return { frameMs, rows };
  },
};

const container = document.getElementById('root');
if (container) createRoot(container).render(<BenchPage />);
