import { describe, expect, it, vi } from 'vitest';
import { createChannelMessageStore } from './channelMessageStore';
import { channelMessage } from './testFixtures';
import type { JumpTarget } from '../types';

const ids = (list: { id: string }[] | undefined) => (list ?? []).map((m) => m.id);

describe('ChannelMessageStore', () => {
  it('a repeated append changes nothing and notifies nobody', () => {
    const store = createChannelMessageStore();
    store.getState().appendMessage(channelMessage('m1'));
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().appendMessage(channelMessage('m1', 'c1', { content: 'other copy' }));
    expect(listener).not.toHaveBeenCalled();
    expect(store.getState()).toBe(before);
    expect(store.getState().messages.c1[0].content).toBe('message m1');
  });

  it('an overlapping older page adds only new messages, before the held ones', () => {
    const store = createChannelMessageStore();
    store.getState().setMessages('c1', [channelMessage('m3'), channelMessage('m4')], true, 'm3');
    store
      .getState()
      .prependMessages(
        'c1',
        [channelMessage('m1'), channelMessage('m2'), channelMessage('m3')],
        false,
        'm1',
      );
    const state = store.getState();
    expect(ids(state.messages.c1)).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(state.hasMore.c1).toBe(false);
    expect(state.oldestId.c1).toBe('m1');
  });

  it('a fully duplicated older page still replaces the paging fields', () => {
    const store = createChannelMessageStore();
    store.getState().setMessages('c1', [channelMessage('m1')], true, 'm1');
    store.getState().prependMessages('c1', [channelMessage('m1')], false, null);
    expect(ids(store.getState().messages.c1)).toEqual(['m1']);
    expect(store.getState().hasMore.c1).toBe(false);
    expect(store.getState().oldestId).not.toHaveProperty('c1');
  });

  it('updates, reactions and deletes touch only the named message', () => {
    const store = createChannelMessageStore();
    store.getState().setMessages('c1', [channelMessage('m1'), channelMessage('m2')], false, 'm1');
    store.getState().updateMessage(channelMessage('m2', 'c1', { content: 'edited' }));
    store.getState().updateMessage(channelMessage('m9', 'c1'));
    const reaction = {
      key: '👍',
      kind: 'unicode' as const,
      unicodeEmoji: '👍',
      customEmoji: null,
      count: 1,
      reactedByCurrentUser: true,
    };
    store.getState().setMessageReactions('c1', 'm1', [reaction]);
    store.getState().deleteMessage('c1', 'm2');
    const list = store.getState().messages.c1;
    expect(ids(list)).toEqual(['m1']);
    expect(list[0].reactions).toEqual([reaction]);
  });

  it('profile propagation follows the per-field rules', () => {
    const store = createChannelMessageStore();
    const reply = {
      authorId: 'u1',
      authorDisplayName: 'Old',
      authorAvatarUrl: 'old.png',
      content: 'x',
      isDeleted: false,
    };
    store
      .getState()
      .setMessages(
        'c1',
        [
          channelMessage('m1', 'c1', { authorId: 'u1', authorAvatarUrl: 'old.png' }),
          channelMessage('m2', 'c1', { replyTo: reply }),
          channelMessage('m3', 'c1', { authorId: 'u2' }),
        ],
        false,
        'm1',
      );
    store.getState().setReplyTarget('c1', channelMessage('m1', 'c1', { authorId: 'u1' }));
    store.getState().updateAuthorProfile('u1', {
      authorDisplayName: 'New',
      authorAvatarUrl: null,
      authorUsername: 'newname',
    });
    const [m1, m2, m3] = store.getState().messages.c1;
    expect(m1).toMatchObject({
      authorDisplayName: 'New',
      authorAvatarUrl: null,
      authorUsername: 'newname',
    });
    // A reply takes only non-null values: the avatar stays.
    expect(m2.replyTo).toMatchObject({ authorDisplayName: 'New', authorAvatarUrl: 'old.png' });
    expect(m3.authorDisplayName).toBe('Author');
    expect(store.getState().replyTargets.c1).toMatchObject({ authorDisplayName: 'New' });
  });

  it('setLoading is a no-op when unchanged (absent means false)', () => {
    const store = createChannelMessageStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().setLoading('c1', false);
    expect(listener).not.toHaveBeenCalled();
    store.getState().setLoading('c1', true);
    store.getState().setLoading('c1', true);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('jump target rules', () => {
    const store = createChannelMessageStore();
    const target: JumpTarget = { channelId: 'c1', messageId: 'm1', source: 'notification' };
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().queueJumpTarget(target);
    store.getState().queueJumpTarget({ ...target });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ pendingJumpTarget: target, jumpLoading: true });
    // Once the jump has loaded the same target may be queued again.
    store.getState().setJumpLoading(false);
    store.getState().queueJumpTarget({ ...target });
    expect(listener).toHaveBeenCalledTimes(3);
    store.getState().queueJumpTarget({ ...target, source: 'reply' });
    expect(listener).toHaveBeenCalledTimes(4);
    store.getState().clearPendingJumpTarget();
    store.getState().clearPendingJumpTarget();
    store.getState().setHighlightedMessageId(null);
    expect(listener).toHaveBeenCalledTimes(5);
  });

  it('reset restores the initial values', () => {
    const store = createChannelMessageStore();
    store.getState().appendMessage(channelMessage('m1'));
    store.getState().setHighlightedMessageId('m1');
    store.getState().reset();
    expect(store.getState()).toMatchObject({ messages: {}, highlightedMessageId: null });
  });
});
