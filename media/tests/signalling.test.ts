import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { after, before, test } from 'node:test';
import {
  AddTrackRequest,
  DisconnectReason,
  ParticipantInfo_State,
  Ping,
  RequestResponse_Reason,
  SessionDescription,
  TrackSource,
  TrackType,
} from '@livekit/protocol';
import { AccessToken, WebhookReceiver, type WebhookEvent } from 'livekit-server-sdk';
import { MediaStreamTrack, RTCPeerConnection } from 'werift';
import { startMediaServer, type MediaServerHandle } from '../../e2e/support/media';
import { API_KEY, API_SECRET, mintToken, waitFor } from './support/harness';
import { maskedFrame, openSignal, type SignalClient } from './support/signalClient';

let server: MediaServerHandle;
let hookServer: Server;
const hooks: WebhookEvent[] = [];
const hookFailures: string[] = [];
const opened: SignalClient[] = [];

before(async () => {
  // The webhook receiver is the SDK's own: it checks the signature and the body digest.
  const receiver = new WebhookReceiver(API_KEY, API_SECRET);
  hookServer = createServer((req, res) => {
    let body = '';
    req.on('data', (c: Buffer) => (body += c.toString()));
    req.on('end', () => {
      receiver
        .receive(body, req.headers.authorization)
        .then((event) => {
          hooks.push(event);
          res.writeHead(200).end();
        })
        .catch((err: unknown) => {
          hookFailures.push(String(err));
          res.writeHead(401).end();
        });
    });
  });
  await new Promise<void>((resolve) => hookServer.listen(0, '127.0.0.1', resolve));
  const webhookUrl = `http://127.0.0.1:${(hookServer.address() as AddressInfo).port}/hook`;
  server = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET, webhookUrl });
});

after(async () => {
  for (const c of opened) c.end();
  await server?.stop();
  await new Promise((resolve) => hookServer?.close(resolve));
});

async function join(token: string): Promise<SignalClient> {
  const up = await openSignal(server.url, token);
  assert.equal(up.status, 101, 'body' in up ? up.body : '');
  const client = (up as { client: SignalClient }).client;
  opened.push(client);
  return client;
}

async function validate(token: string): Promise<number> {
  const res = await fetch(
    `${server.url.replace(/^ws/, 'http')}/rtc/v1/validate?access_token=${encodeURIComponent(token)}`,
  );
  return res.status;
}

test('tokens that must not open a room are refused, by the socket and the validate probe', async () => {
  const noRoom = new AccessToken(API_KEY, API_SECRET, { identity: 'x', ttl: '5m' });
  noRoom.addGrant({ roomList: true });
  const cases: { name: string; token: string; status: number }[] = [
    {
      name: 'wrong signature',
      token: await mintToken(
        'x',
        { room: 'a' },
        { secret: 'another-secret-another-secret-0123456' },
      ),
      status: 401,
    },
    { name: 'expired', token: await mintToken('x', { room: 'a' }, { ttl: -60 }), status: 401 },
    { name: 'not a token', token: 'abc.def.ghi', status: 401 },
    { name: 'no room grant', token: await noRoom.toJwt(), status: 403 },
  ];
  for (const c of cases) {
    const up = await openSignal(server.url, c.token);
    assert.equal(up.status, c.status, c.name);
    assert.equal(await validate(c.token), c.status, `${c.name} (validate)`);
  }
  assert.equal(await validate(await mintToken('x', { room: 'a' })), 200);
});

test('a token only opens its own room', async () => {
  const inA = await join(await mintToken('ada', { room: 'room-a' }));
  const joinA = await inA.next('join');
  assert.equal(joinA.room?.name, 'room-a');
  const inB = await join(await mintToken('linus', { room: 'room-b' }));
  const joinB = await inB.next('join');
  assert.equal(joinB.room?.name, 'room-b');
  assert.deepEqual(joinB.otherParticipants, []);
  assert.notEqual(joinA.room?.sid, joinB.room?.sid);
  inA.send({ case: 'leave', value: {} as never });
  inB.send({ case: 'leave', value: {} as never });
});

test('a member without the microphone right cannot publish audio, even by offering it', async () => {
  const client = await join(
    await mintToken('muted', { room: 'rights', canPublishSources: [TrackSource.CAMERA] }),
  );
  const joined = await client.next('join');
  assert.deepEqual(joined.participant?.permission?.canPublishSources, [TrackSource.CAMERA]);

  client.send({
    case: 'addTrack',
    value: new AddTrackRequest({
      cid: 'mic-1',
      type: TrackType.AUDIO,
      source: TrackSource.MICROPHONE,
      name: 'mic',
    }),
  });
  const refused = await client.next('requestResponse');
  assert.equal(refused.reason, RequestResponse_Reason.NOT_ALLOWED);
  assert.equal(refused.request.case, 'addTrack');

  client.send({
    case: 'addTrack',
    value: new AddTrackRequest({
      cid: 'cam-1',
      type: TrackType.VIDEO,
      source: TrackSource.CAMERA,
      name: 'cam',
    }),
  });
  const published = await client.next('trackPublished');
  assert.equal(published.cid, 'cam-1');
  assert.ok(
    !client.messages.some(
      (m) => m.message.case === 'trackPublished' && m.message.value.cid === 'mic-1',
    ),
  );

  // A client that ignores the refusal and sends the audio anyway: the
  // section is answered inactive, so no packet of it is accepted.
  const pc = new RTCPeerConnection();
  const mic = new MediaStreamTrack({ kind: 'audio', id: 'mic-1' });
  pc.addTransceiver(mic, { direction: 'sendonly' });
  const offer = await pc.createOffer();
  await pc.setLocalDescription(offer);
  client.send({
    case: 'offer',
    value: new SessionDescription({ type: 'offer', sdp: pc.localDescription!.sdp, id: 1 }),
  });
  const answer = await client.next('answer');
  assert.equal(answer.id, 1);
  const audio = answer.sdp.split(/\r?\nm=/).find((s) => s.startsWith('audio'));
  assert.ok(audio, answer.sdp);
  assert.match(audio, /a=inactive/);
  assert.deepEqual(answer.midToTrackId, {});
  const update = await client.next('update', (u) =>
    u.participants.some((p) => p.identity === 'muted'),
  );
  assert.ok(
    update.participants.every((p) => p.tracks.every((t) => t.source !== TrackSource.MICROPHONE)),
  );
  await pc.close();
  client.send({ case: 'leave', value: {} as never });
});

test('a malformed frame closes only its own connection, and the others hear it left', async () => {
  const good = await join(await mintToken('good', { room: 'frames' }));
  await good.next('join');
  const cases: { name: string; bytes: Buffer }[] = [
    {
      name: 'garbage protobuf',
      bytes: maskedFrame(0x2, Buffer.from([0xff, 0xff, 0xff, 0xff, 0x0f, 0x01])),
    },
    { name: 'unmasked frame', bytes: Buffer.from([0x82, 0x02, 0x01, 0x02]) },
    { name: 'unknown opcode', bytes: maskedFrame(0x3, Buffer.from('x')) },
    {
      name: 'oversize length',
      bytes: Buffer.from([0x82, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4]),
    },
  ];
  for (const c of cases) {
    const bad = await join(await mintToken(`bad-${c.name}`, { room: 'frames' }));
    const badJoin = await bad.next('join');
    bad.sendRaw(c.bytes);
    const code = await bad.closed();
    assert.ok(code >= 1002 && code <= 1009, `${c.name}: close code ${code}`);
    await good.next('update', (u) =>
      u.participants.some(
        (p) => p.sid === badJoin.participant?.sid && p.state === ParticipantInfo_State.DISCONNECTED,
      ),
    );
  }
  // The well-behaved connection still answers.
  good.send({ case: 'pingReq', value: new Ping({ timestamp: 1234n, rtt: 0n }) });
  const pong = await good.next('pongResp');
  assert.equal(pong.lastPingTimestamp, 1234n);
  assert.equal(good.closeCode, null);
});

test('leaving and emptying a room reach the webhook, signed', async () => {
  const client = await join(await mintToken('crashy', { room: 'hooked' }, { name: 'Crashy' }));
  const joined = await client.next('join');
  // A client that vanishes without saying goodbye.
  client.end();
  await waitFor('the leave webhook', async () =>
    hooks.some((h) => h.event === 'participant_left' && h.participant?.identity === 'crashy'),
  );
  await waitFor('the room finished webhook', async () =>
    hooks.some((h) => h.event === 'room_finished' && h.room?.name === 'hooked'),
  );
  const left = hooks.find(
    (h) => h.event === 'participant_left' && h.participant?.identity === 'crashy',
  )!;
  assert.equal(left.room?.name, 'hooked');
  assert.equal(left.participant?.sid, joined.participant?.sid);
  assert.equal(left.participant?.name, 'Crashy');
  assert.deepEqual(hookFailures, []);
});

test('a second session of the same identity replaces the first', async () => {
  const first = await join(await mintToken('twice', { room: 'dup' }));
  await first.next('join');
  const second = await join(await mintToken('twice', { room: 'dup' }));
  const joined = await second.next('join');
  assert.deepEqual(joined.otherParticipants, []);
  const leave = await first.next('leave');
  assert.equal(leave.reason, DisconnectReason.DUPLICATE_IDENTITY);
  await first.closed();
});

test('a participant whose signalling falls silent is dropped and reported', async () => {
  // It neither pings nor closes, like a client on a machine that died.
  const silent = await join(await mintToken('silent', { room: 'quiet' }));
  const joined = await silent.next('join');
  await waitFor(
    'the silent participant to be dropped',
    async () =>
      hooks.some(
        (h) => h.event === 'participant_left' && h.participant?.sid === joined.participant?.sid,
      ),
    30000,
  );
  assert.ok((await silent.closed()) >= 1000);
});
