// Voice rooms of the real service: join grants whose room tokens the media
// server's own SDK accepts, the rights behind them, who hears of joins and
// leaves over the hub (official SignalR client), refusals with their codes,
// calls in conversations and the media server's signed webhooks clearing
// people who are gone.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { HubConnectionBuilder, LogLevel, type HubConnection } from '@microsoft/signalr';
import { WebhookEvent } from '@livekit/protocol';
import { AccessToken, TokenVerifier } from 'livekit-server-sdk';
import { openSignal } from '../media/tests/support/signalClient';
import { registerAccount, sharedServer, type Grant } from './support/accounts';
import { startMediaServer } from './support/media';
import { startService, type RunningService } from './support/service';

const MEDIA_URL = 'ws://127.0.0.1:7880';
const API_KEY = 'voice-test-key';
const API_SECRET = 'voice-test-secret-that-is-long-enough-for-hmac';
const UNKNOWN_ID = '0f8fad5b-d9cb-469f-a165-70867728950e';

interface VoiceGrant {
  token: string;
  url: string;
  participants: { userId: string; displayName: string; avatarUrl: string | null }[];
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
}

interface VideoClaims {
  room?: string;
  roomJoin?: boolean;
  canPublish?: boolean;
  canSubscribe?: boolean;
  canPublishSources?: string[];
}

interface Reply {
  status: number;
  body: unknown;
}

type Payload = Record<string, unknown>;

/** Records every payload of the named events one account's hub connection receives. */
class EventLog {
  readonly seen: { name: string; payload: Payload }[] = [];
  private waiters: {
    match: (name: string, payload: Payload) => boolean;
    done: (payload: Payload) => void;
  }[] = [];

  constructor(
    readonly connection: HubConnection,
    names: string[],
  ) {
    for (const name of names) {
      connection.on(name, (payload: Payload) => {
        this.seen.push({ name, payload });
        this.waiters = this.waiters.filter((waiter) => {
          if (!waiter.match(name, payload)) return true;
          waiter.done(payload);
          return false;
        });
      });
    }
  }

  /** The first payload of `name` (already seen or still to come) that matches. */
  async next(name: string, match: (payload: Payload) => boolean): Promise<Payload> {
    const found = this.seen.find((entry) => entry.name === name && match(entry.payload));
    if (found) return found.payload;
    return new Promise<Payload>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${name} event arrived`)), 30000);
      this.waiters.push({
        match: (eventName, payload) => eventName === name && match(payload),
        done: (payload) => {
          clearTimeout(timer);
          resolve(payload);
        },
      });
    });
  }

  /** Forgets what arrived so far, so that `next` waits for what comes after. */
  forget(): void {
    this.seen.length = 0;
  }

  count(name: string, match: (payload: Payload) => boolean): number {
    return this.seen.filter((entry) => entry.name === name && match(entry.payload)).length;
  }
}

const EVENTS = [
  'VoiceStateChanged',
  'ConversationVoiceStateChanged',
  'ConversationVoicePingReceived',
  'VoiceChannelMoveRequested',
];

async function call(
  origin: string,
  grant: Grant | null,
  method: string,
  path: string,
  body?: unknown,
): Promise<Reply> {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: {
      ...(grant ? { Authorization: `Bearer ${grant.accessToken}` } : {}),
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? (JSON.parse(text) as unknown) : null };
}

function code(reply: Reply): unknown {
  return (reply.body as { code?: unknown } | null)?.code;
}

async function ok<T>(reply: Promise<Reply>): Promise<T> {
  const { status, body } = await reply;
  assert.ok(
    status >= 200 && status < 300,
    `expected success, got ${status} ${JSON.stringify(body)}`,
  );
  return body as T;
}

/** The media server's way of signing a webhook: a token of the API key whose `sha256` is the body's. */
async function signWebhook(body: string, secret = API_SECRET): Promise<string> {
  const token = new AccessToken(API_KEY, secret);
  token.sha256 = createHash('sha256').update(body).digest('base64');
  return token.toJwt();
}

function webhookBody(event: string, room: string, identity?: string, metadata?: string): string {
  return new WebhookEvent({
    event,
    id: `EV_${Math.random().toString(36).slice(2)}`,
    room: { name: room },
    participant: identity ? { identity, metadata: metadata ?? '' } : undefined,
  }).toJsonString();
}

describe('voice rooms of the service', () => {
  let service: RunningService;
  let owner: Grant;
  let bob: Grant;
  let carol: Grant;
  let serverId: string;
  let generalId: string;
  let loungeId: string;
  let gamingId: string;
  let ownerLog: EventLog;
  let bobLog: EventLog;
  let carolLog: EventLog;
  const connections: HubConnection[] = [];

  const hub = async (grant: Grant): Promise<EventLog> => {
    const connection = new HubConnectionBuilder()
      .withUrl(`${service.origin}/hubs/chat`, { accessTokenFactory: () => grant.accessToken })
      .configureLogging(LogLevel.None)
      .build();
    const log = new EventLog(connection, EVENTS);
    connections.push(connection);
    await connection.start();
    return log;
  };
  const api = (grant: Grant | null, method: string, path: string, body?: unknown) =>
    call(service.origin, grant, method, path, body);
  const claimsOf = async (grant: VoiceGrant) =>
    (await new TokenVerifier(API_KEY, API_SECRET).verify(grant.token)) as {
      sub?: string;
      name?: string;
      metadata?: string;
      video?: VideoClaims;
    };
  const setChannelRules = (channelId: string, denyPermissions: string[]) =>
    ok(
      api(owner, 'PUT', `/servers/${serverId}/channels/${channelId}/permissions`, {
        overrides: denyPermissions.length ? [{ targetType: 'Everyone', denyPermissions }] : [],
      }),
    );
  const voiceState = async (grant: Grant) =>
    ok<{ channelId: string; participants: { userId: string }[] }[]>(
      api(grant, 'GET', `/servers/${serverId}/voice-state`),
    );
  const inLounge = async () =>
    (await voiceState(owner))
      .find((entry) => entry.channelId === loungeId)!
      .participants.map((entry) => entry.userId);

  before(async () => {
    // The secret comes from the environment, as operators are told to pass it.
    process.env.MURVANE_LIVEKIT_API_SECRET = API_SECRET;
    service = await startService({
      args: ['--livekit-url', MEDIA_URL, '--livekit-api-key', API_KEY],
    });
    delete process.env.MURVANE_LIVEKIT_API_SECRET;
    owner = await registerAccount(service.origin, 'voiceowner');
    bob = await registerAccount(service.origin, 'voicebob');
    carol = await registerAccount(service.origin, 'voicecarol');
    const shared = await sharedServer(service.origin, owner, [bob], 'Voice test');
    serverId = shared.server.id;
    generalId = shared.general.id;
    const channels = await ok<{ id: string; name: string; type: string }[]>(
      api(owner, 'GET', `/servers/${serverId}/channels`),
    );
    loungeId = channels.find((channel) => channel.type === 'voice')!.id;
    gamingId = (
      await ok<{ id: string }>(
        api(owner, 'POST', `/servers/${serverId}/channels`, { name: 'Gaming', type: 'voice' }),
      )
    ).id;
    ownerLog = await hub(owner);
    bobLog = await hub(bob);
    carolLog = await hub(carol);
  });

  after(async () => {
    await Promise.all(connections.map((connection) => connection.stop()));
    await service?.stop();
  });

  test('a channel join answers a room token the media server SDK accepts, and others hear of it', async () => {
    const grant = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    assert.equal(grant.url, MEDIA_URL);
    assert.equal(grant.canPublishMicrophone, true);
    assert.equal(grant.canShareScreen, true);
    assert.deepEqual(
      grant.participants.map((entry) => entry.userId),
      [bob.user.id],
    );
    const claims = await claimsOf(grant);
    assert.equal(claims.sub, bob.user.id);
    assert.equal(claims.name, 'voicebob');
    assert.equal(claims.video?.room, `channel:${loungeId}`);
    assert.equal(claims.video?.roomJoin, true);
    assert.equal(claims.video?.canSubscribe, true);
    assert.equal(claims.video?.canPublish, true);
    assert.deepEqual(claims.video?.canPublishSources, [
      'microphone',
      'camera',
      'screen_share',
      'screen_share_audio',
    ]);
    await assert.rejects(
      new TokenVerifier(API_KEY, 'some-other-secret-long-enough').verify(grant.token),
    );

    const joined = await ownerLog.next(
      'VoiceStateChanged',
      (payload) => payload.userId === bob.user.id && payload.action === 'joined',
    );
    assert.deepEqual(joined, {
      action: 'joined',
      channelId: loungeId,
      userId: bob.user.id,
      displayName: 'voicebob',
      avatarUrl: null,
    });
    assert.deepEqual(await inLounge(), [bob.user.id]);

    // Moving to another channel leaves the first for everyone.
    await ok(api(bob, 'POST', `/channels/${gamingId}/voice/join`));
    await ownerLog.next(
      'VoiceStateChanged',
      (payload) =>
        payload.userId === bob.user.id &&
        payload.action === 'left' &&
        payload.channelId === loungeId,
    );
    assert.deepEqual(await inLounge(), []);
    // A late leave of the old room does not take bob out of the new one.
    assert.equal((await api(bob, 'POST', `/channels/${loungeId}/voice/leave`)).status, 204);
    const gaming = (await voiceState(owner)).find((entry) => entry.channelId === gamingId)!;
    assert.deepEqual(
      gaming.participants.map((entry) => entry.userId),
      [bob.user.id],
    );
    assert.equal((await api(bob, 'POST', `/channels/${gamingId}/voice/leave`)).status, 204);
    await ownerLog.next(
      'VoiceStateChanged',
      (payload) =>
        payload.userId === bob.user.id &&
        payload.action === 'left' &&
        payload.channelId === gamingId,
    );
    // Nobody outside the server hears of any of it.
    assert.equal(
      carolLog.count('VoiceStateChanged', () => true),
      0,
    );
  });

  test('channel rights and moderation decide what the token lets a member publish', async () => {
    const sourcesAfter = async (setup: () => Promise<unknown>, undo: () => Promise<unknown>) => {
      await setup();
      try {
        const grant = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
        const video = (await claimsOf(grant)).video!;
        return {
          microphone: grant.canPublishMicrophone,
          screen: grant.canShareScreen,
          canPublish: video.canPublish,
          sources: video.canPublishSources ?? [],
        };
      } finally {
        await undo();
      }
    };
    const mute = (isMuted: boolean) =>
      ok(api(owner, 'PUT', `/servers/${serverId}/members/${bob.user.id}/mute`, { isMuted }));
    const cases = [
      {
        name: 'without Speak',
        setup: () => setChannelRules(loungeId, ['Speak']),
        undo: () => setChannelRules(loungeId, []),
        expected: {
          microphone: false,
          screen: true,
          canPublish: true,
          sources: ['camera', 'screen_share', 'screen_share_audio'],
        },
      },
      {
        name: 'without Stream',
        setup: () => setChannelRules(loungeId, ['Stream']),
        undo: () => setChannelRules(loungeId, []),
        expected: { microphone: true, screen: false, canPublish: true, sources: ['microphone'] },
      },
      {
        name: 'without Speak and Stream',
        setup: () => setChannelRules(loungeId, ['Speak', 'Stream']),
        undo: () => setChannelRules(loungeId, []),
        expected: { microphone: false, screen: false, canPublish: false, sources: [] },
      },
      {
        name: 'server-muted',
        setup: () => mute(true),
        undo: () => mute(false),
        expected: {
          microphone: false,
          screen: true,
          canPublish: true,
          sources: ['camera', 'screen_share', 'screen_share_audio'],
        },
      },
    ];
    try {
      for (const entry of cases) {
        assert.deepEqual(await sourcesAfter(entry.setup, entry.undo), entry.expected, entry.name);
      }
    } finally {
      await ok(api(bob, 'POST', `/channels/${loungeId}/voice/leave`));
    }
  });

  test('joins the user may not make are refused with codes', async () => {
    const refusals: { name: string; reply: () => Promise<Reply>; status: number; code: string }[] =
      [
        {
          name: 'a text channel',
          reply: () => api(bob, 'POST', `/channels/${generalId}/voice/join`),
          status: 400,
          code: 'voice.channel_type_invalid',
        },
        {
          name: 'a channel of a server the user is not in',
          reply: () => api(carol, 'POST', `/channels/${loungeId}/voice/join`),
          status: 404,
          code: 'voice.channel_not_found',
        },
        {
          name: 'an unknown channel',
          reply: () => api(bob, 'POST', `/channels/${UNKNOWN_ID}/voice/join`),
          status: 404,
          code: 'voice.channel_not_found',
        },
        {
          name: 'a malformed id',
          reply: () => api(bob, 'POST', '/channels/not-an-id/voice/join'),
          status: 400,
          code: 'common.invalid_id',
        },
        {
          name: 'the voice state of a server the user is not in',
          reply: () => api(carol, 'GET', `/servers/${serverId}/voice-state`),
          status: 404,
          code: 'moderation.server_not_found',
        },
      ];
    for (const entry of refusals) {
      const reply = await entry.reply();
      assert.equal(reply.status, entry.status, entry.name);
      assert.equal(code(reply), entry.code, entry.name);
    }
    assert.equal((await api(null, 'POST', `/channels/${loungeId}/voice/join`)).status, 401);

    await setChannelRules(loungeId, ['Connect']);
    const noConnect = await api(bob, 'POST', `/channels/${loungeId}/voice/join`);
    assert.equal(noConnect.status, 403);
    assert.equal(code(noConnect), 'servers.forbidden');
    assert.deepEqual((noConnect.body as { metadata: unknown }).metadata, { permission: 'Connect' });

    await setChannelRules(loungeId, ['ViewChannel']);
    const hidden = await api(bob, 'POST', `/channels/${loungeId}/voice/join`);
    assert.equal(hidden.status, 404);
    assert.equal(code(hidden), 'voice.channel_not_found');
    // Hidden channels are not in the member's voice state either.
    assert.equal(
      (await voiceState(bob)).some((entry) => entry.channelId === loungeId),
      false,
    );
    await setChannelRules(loungeId, []);

    await ok(
      api(owner, 'PUT', `/servers/${serverId}/members/${bob.user.id}/timeout`, {
        durationMinutes: 30,
      }),
    );
    const timedOut = await api(bob, 'POST', `/channels/${loungeId}/voice/join`);
    assert.equal(timedOut.status, 403);
    assert.equal(code(timedOut), 'voice.join_blocked_by_timeout');
    await ok(api(owner, 'DELETE', `/servers/${serverId}/members/${bob.user.id}/timeout`));
    assert.deepEqual(await inLounge(), []);
  });

  test('a moderator moves a member who is in voice; the member is asked to follow', async () => {
    const move = (channelId: string) =>
      api(owner, 'PUT', `/servers/${serverId}/members/${bob.user.id}/voice-channel`, { channelId });
    const notInVoice = await move(gamingId);
    assert.equal(notInVoice.status, 409);
    assert.equal(code(notInVoice), 'moderation.move_target_member_not_in_voice');

    await ok(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    assert.equal((await move(gamingId)).status, 204);
    assert.deepEqual(
      await bobLog.next('VoiceChannelMoveRequested', (payload) => payload.toChannelId === gamingId),
      { serverId, fromChannelId: loungeId, toChannelId: gamingId },
    );
    assert.equal(code(await move(generalId)), 'moderation.move_target_channel_invalid');
    assert.equal(code(await move(UNKNOWN_ID)), 'moderation.move_target_channel_not_found');
    const byMember = await api(
      bob,
      'PUT',
      `/servers/${serverId}/members/${owner.user.id}/voice-channel`,
      { channelId: gamingId },
    );
    assert.equal(byMember.status, 403);
    assert.equal(code(byMember), 'servers.forbidden');
    await ok(api(bob, 'POST', `/channels/${loungeId}/voice/leave`));
  });

  test('conversation calls: members only, voice only, and a ring reaches the others', async () => {
    const direct = await ok<{ id: string }>(
      api(bob, 'POST', `/conversations/direct/${owner.user.id}`),
    );
    const grant = await ok<VoiceGrant>(api(bob, 'POST', `/conversations/${direct.id}/voice/join`));
    assert.equal(grant.canPublishMicrophone, true);
    assert.equal(grant.canShareScreen, false);
    const video = (await claimsOf(grant)).video!;
    assert.equal(video.room, `conversation:${direct.id}`);
    assert.deepEqual(video.canPublishSources, ['microphone']);
    assert.deepEqual(
      await ownerLog.next(
        'ConversationVoiceStateChanged',
        (payload) => payload.userId === bob.user.id && payload.action === 'joined',
      ),
      {
        action: 'joined',
        conversationId: direct.id,
        userId: bob.user.id,
        displayName: 'voicebob',
        avatarUrl: null,
      },
    );
    const participants = await ok<{ userId: string }[]>(
      api(owner, 'GET', `/conversations/${direct.id}/voice/participants`),
    );
    assert.deepEqual(
      participants.map((entry) => entry.userId),
      [bob.user.id],
    );

    assert.equal((await api(bob, 'POST', `/conversations/${direct.id}/voice/ping`)).status, 204);
    assert.deepEqual(
      await ownerLog.next(
        'ConversationVoicePingReceived',
        (payload) => payload.conversationId === direct.id,
      ),
      { conversationId: direct.id, actorUserId: bob.user.id, actorDisplayName: 'voicebob' },
    );
    assert.equal(
      bobLog.count('ConversationVoicePingReceived', () => true),
      0,
    );

    for (const path of ['/voice/join', '/voice/ping', '/voice/participants', '/voice/leave']) {
      const reply = await api(
        carol,
        path === '/voice/participants' ? 'GET' : 'POST',
        `/conversations/${direct.id}${path}`,
      );
      assert.equal(reply.status, 404, path);
      assert.equal(code(reply), 'voice.conversation_not_found', path);
    }
    assert.equal(
      carolLog.count('ConversationVoiceStateChanged', () => true),
      0,
    );

    // A block stops calls both ways.
    await ok(api(owner, 'POST', '/friends/blocks', { targetUserId: bob.user.id }));
    for (const grantOf of [bob, owner]) {
      const blocked = await api(grantOf, 'POST', `/conversations/${direct.id}/voice/join`);
      assert.equal(blocked.status, 403);
      assert.equal(code(blocked), 'voice.conversation_call_blocked');
    }
    assert.equal(
      code(await api(bob, 'POST', `/conversations/${direct.id}/voice/ping`)),
      'voice.conversation_call_blocked',
    );
    await ok(api(owner, 'DELETE', `/friends/blocks/${bob.user.id}`));

    assert.equal((await api(bob, 'POST', `/conversations/${direct.id}/voice/leave`)).status, 204);
    await ownerLog.next(
      'ConversationVoiceStateChanged',
      (payload) => payload.userId === bob.user.id && payload.action === 'left',
    );
  });

  test("the media server's signed webhook clears people who left, and nothing else", async () => {
    const post = async (body: string, authorization: string) =>
      fetch(`${service.origin}/api/voice/webhook`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/webhook+json', Authorization: authorization },
        body,
      });
    const first = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    // A reload: the page joins again before its old media connection is noticed gone.
    const second = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    const oldJoin = (await claimsOf(first)).metadata!;
    const newJoin = (await claimsOf(second)).metadata!;
    assert.notEqual(oldJoin, newJoin);
    const room = `channel:${loungeId}`;

    const stale = webhookBody('participant_left', room, bob.user.id, oldJoin);
    assert.equal((await post(stale, await signWebhook(stale))).status, 204);
    assert.deepEqual(await inLounge(), [bob.user.id]);

    const current = webhookBody('participant_left', room, bob.user.id, newJoin);
    const forged = await post(
      current,
      await signWebhook(current, 'not-the-secret-but-long-enough'),
    );
    assert.equal(forged.status, 401);
    assert.equal(((await forged.json()) as { code: string }).code, 'voice.webhook_unauthorized');
    const tampered = await post(
      current.replace(bob.user.id, owner.user.id),
      await signWebhook(current),
    );
    assert.equal(tampered.status, 401);
    assert.equal((await post(current, '')).status, 401);
    assert.deepEqual(await inLounge(), [bob.user.id]);

    ownerLog.forget();
    assert.equal((await post(current, await signWebhook(current))).status, 204);
    assert.deepEqual(await inLounge(), []);
    await ownerLog.next(
      'VoiceStateChanged',
      (payload) => payload.userId === bob.user.id && payload.action === 'left',
    );

    // A room that ends lets go of everyone the media server had connected,
    // with everyone told; a join that has not connected yet (a reload) stays.
    const bobFirst = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    const ownerJoin = await ok<VoiceGrant>(api(owner, 'POST', `/channels/${loungeId}/voice/join`));
    for (const [user, grant] of [
      [bob, bobFirst],
      [owner, ownerJoin],
    ] as const) {
      const joinedBody = webhookBody(
        'participant_joined',
        room,
        user.user.id,
        (await claimsOf(grant)).metadata,
      );
      assert.equal((await post(joinedBody, await signWebhook(joinedBody))).status, 204);
    }
    await ok(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
    assert.equal((await inLounge()).length, 2);
    ownerLog.forget();
    const finished = webhookBody('room_finished', room);
    assert.equal((await post(finished, await signWebhook(finished))).status, 204);
    assert.deepEqual(await inLounge(), [bob.user.id]);
    await ownerLog.next(
      'VoiceStateChanged',
      (payload) => payload.userId === owner.user.id && payload.action === 'left',
    );
    await ok(api(bob, 'POST', `/channels/${loungeId}/voice/leave`));

    const garbage = 'not json';
    assert.equal((await post(garbage, await signWebhook(garbage))).status, 400);
  });

  test('a client that drops out of the real media server is cleared through its webhook', async () => {
    const media = await startMediaServer({
      apiKey: API_KEY,
      apiSecret: API_SECRET,
      webhookUrl: `${service.origin}/api/voice/webhook`,
    });
    try {
      const grant = await ok<VoiceGrant>(api(bob, 'POST', `/channels/${loungeId}/voice/join`));
      const upgrade = await openSignal(media.url, grant.token);
      assert.equal(upgrade.status, 101, 'the media server accepts the room token');
      if (!('client' in upgrade)) return;
      await upgrade.client.next('join');
      assert.deepEqual(await inLounge(), [bob.user.id]);
      ownerLog.forget();
      // A crash: the connection is gone without a leave.
      upgrade.client.end();
      await ownerLog.next(
        'VoiceStateChanged',
        (payload) => payload.userId === bob.user.id && payload.action === 'left',
      );
      assert.deepEqual(await inLounge(), []);
    } finally {
      await media.stop();
    }
  });

  test('without a media server, joins answer 503 with a code', async () => {
    const bare = await startService();
    try {
      const someone = await registerAccount(bare.origin, 'voicebare');
      const { server } = await sharedServer(bare.origin, someone, [], 'Bare');
      const channels = await ok<{ id: string; type: string }[]>(
        call(bare.origin, someone, 'GET', `/servers/${server.id}/channels`),
      );
      const voice = channels.find((channel) => channel.type === 'voice')!;
      const reply = await call(bare.origin, someone, 'POST', `/channels/${voice.id}/voice/join`);
      assert.equal(reply.status, 503);
      assert.equal(code(reply), 'voice.media_server_unavailable');
      const state = await ok<{ participants: unknown[] }[]>(
        call(bare.origin, someone, 'GET', `/servers/${server.id}/voice-state`),
      );
      assert.deepEqual(state[0]!.participants, []);
    } finally {
      await bare.stop();
    }
  });
});
