// A message held in the real stores with its reaction bar drawn the way the
// chat panel draws it, for the component tests.
import type { ReactNode } from 'react';
import {
  channelMessageStore,
  conversationStore,
  useChannelMessageStore,
  useConversationStore,
} from '../../core/stores';
import type { ConversationMessage, Reaction } from '../../core/types';
import { message as channelMessage } from '../content/testFixtures';
import { chatExtensions } from '../timeline/chatExtensions';
import { ReactionBar } from './ReactionBar';

export const CHANNEL = 'ch-1';
export const SERVER = 'srv-1';
export const CONVERSATION = 'conv-1';
export const MESSAGE = 'm-1';

export function uni(text: string, count: number, mine = false): Reaction {
  return { key: text, kind: 'unicode', unicodeEmoji: text, count, reactedByCurrentUser: mine };
}

export function holdChannelMessage(reactions: Reaction[], extra: { isDeleted?: boolean } = {}) {
  channelMessageStore
    .getState()
    .setMessages(
      CHANNEL,
      [channelMessage({ id: MESSAGE, channelId: CHANNEL, reactions, ...extra })],
      false,
      null,
    );
}

export function channelReactions(): Reaction[] | undefined {
  return channelMessageStore.getState().messages[CHANNEL]?.[0]?.reactions;
}

export function holdConversationMessage(reactions: Reaction[]) {
  const held: ConversationMessage = {
    id: MESSAGE,
    conversationId: CONVERSATION,
    authorId: 'u-bob',
    authorDisplayName: 'Bob',
    content: 'hi',
    createdAt: '2024-01-01T00:00:00Z',
    isDeleted: false,
    attachments: [],
    reactions,
  };
  conversationStore.getState().setMessages(CONVERSATION, [held], false, null);
}

export function conversationReactions(): Reaction[] | undefined {
  return conversationStore.getState().messages[CONVERSATION]?.[0]?.reactions;
}

export interface ChannelRowProps {
  canReact?: boolean;
  canManageReactions?: boolean;
  serverId?: string | null;
}

/** What the chat panel draws below a channel message's attachments. */
export function ChannelRow({
  canReact = true,
  canManageReactions = false,
  serverId = SERVER,
}: ChannelRowProps) {
  const message = useChannelMessageStore((state) => state.messages[CHANNEL]?.[0]);
  if (!message) return null;
  const render = chatExtensions().renderReactions;
  const drawn: ReactNode = render?.({
    message,
    channelId: CHANNEL,
    serverId,
    canManageMessages: false,
    canReact,
    canManageReactions,
    onPinsChanged: () => {},
  });
  return <div data-testid="row">{drawn}</div>;
}

export function ConversationRow({ canManageReactions = false }: { canManageReactions?: boolean }) {
  const message = useConversationStore((state) => state.messages[CONVERSATION]?.[0]);
  if (!message) return null;
  return (
    <ReactionBar
      message={message}
      scope={{ kind: 'conversation', conversationId: CONVERSATION }}
      canReact
      canManageReactions={canManageReactions}
    />
  );
}

/** A promise to settle from the test, to hold a request in flight. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
