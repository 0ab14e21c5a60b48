// Server administration through the real service over HTTP: moderation checked
// by rights and rank, timeouts enforced by the service clock, bans that keep a
// member out until lifted, emojis whose files are checked by their bytes, and
// reaction roles granted and taken away by real reactions.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { apiCall, registerAccount, sharedServer, type Grant } from './support/accounts';
import { pngImage } from './support/images';
import { startService, type RunningService } from './support/service';

let service: RunningService;

before(async () => {
  service = await startService();
});

after(async () => {
  await service.stop();
});

interface ApiAnswer {
  status: number;
  body: { code?: string; [key: string]: unknown } | undefined;
}

async function send(
  grant: Grant,
  method: string,
  path: string,
  body?: unknown,
): Promise<ApiAnswer> {
  const response = await fetch(`${service.origin}/api${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${grant.accessToken}`,
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return {
    status: response.status,
    body: text ? (JSON.parse(text) as ApiAnswer['body']) : undefined,
  };
}

interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
}

/** Uploads `bytes` announced as `contentType` through an emoji upload form; the object key. */
async function uploadEmojiFile(
  grant: Grant,
  serverId: string,
  bytes: Buffer,
  contentType: string,
): Promise<string> {
  const session = await apiCall<UploadSession>(
    service.origin,
    grant,
    'POST',
    `/servers/${serverId}/emojis/upload-session`,
    { fileName: 'party.png', contentType, size: bytes.length },
  );
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  form.append('file', new Blob([new Uint8Array(bytes)], { type: contentType }), 'party.png');
  const uploaded = await fetch(new URL(session.uploadUrl, service.origin), {
    method: 'POST',
    body: form,
  });
  assert.ok(uploaded.ok, `the upload answered ${uploaded.status}`);
  return session.objectKey;
}

test('a moderator times out, bans and kicks within the rank rules, and the log shows it', async () => {
  const owner = await registerAccount(service.origin, 'admowner');
  const mod = await registerAccount(service.origin, 'admmod');
  const member = await registerAccount(service.origin, 'admmember');
  const { server, general } = await sharedServer(service.origin, owner, [mod, member], 'Admin');
  const base = `/servers/${server.id}`;
  const role = await apiCall<{ id: string }>(service.origin, owner, 'POST', `${base}/roles`, {});
  await apiCall(service.origin, owner, 'PATCH', `${base}/roles/${role.id}`, {
    name: 'moderators',
    permissions: ['TimeoutMembers', 'BanMembers', 'KickMembers'],
  });
  await apiCall(service.origin, owner, 'PUT', `${base}/members/${mod.user.id}/roles`, {
    roleIds: [role.id],
  });

  // Never on the owner, never on oneself.
  const onOwner = await send(mod, 'PUT', `${base}/members/${owner.user.id}/timeout`, {
    durationMinutes: 60,
    untilUtc: null,
    reason: null,
  });
  assert.equal(onOwner.status, 403);
  assert.equal(onOwner.body?.code, 'servers.rank_too_low');
  const onSelf = await send(mod, 'DELETE', `${base}/members/${mod.user.id}`);
  assert.equal(onSelf.status, 403);

  const timedOut = await send(mod, 'PUT', `${base}/members/${member.user.id}/timeout`, {
    durationMinutes: 60,
    untilUtc: null,
    reason: 'cool down',
  });
  assert.equal(timedOut.status, 204);
  const refused = await send(member, 'POST', `/channels/${general.id}/messages`, {
    content: 'still here?',
  });
  assert.equal(refused.status, 403);
  assert.equal(refused.body?.code, 'messages.send_blocked');

  // Banned: the invite no longer lets the member in until the ban is lifted.
  assert.equal(
    (
      await send(mod, 'PUT', `${base}/members/${member.user.id}/ban`, {
        reason: null,
        isActive: true,
      })
    ).status,
    204,
  );
  const invite = await apiCall<{ code: string }>(service.origin, owner, 'POST', `${base}/invites`, {
    expiresInHours: 24,
    isUnlimited: false,
  });
  const barred = await send(member, 'POST', `/invites/${invite.code}/join`);
  assert.equal(barred.status, 403);
  assert.equal(barred.body?.code, 'invites.server_banned');
  assert.equal((await send(mod, 'DELETE', `${base}/members/${member.user.id}/ban`)).status, 204);
  assert.equal((await send(member, 'POST', `/invites/${invite.code}/join`)).status, 200);
  assert.equal((await send(mod, 'DELETE', `${base}/members/${member.user.id}`)).status, 204);
  assert.equal((await send(member, 'POST', `/invites/${invite.code}/join`)).status, 200);

  const log = await apiCall<
    {
      actionType: string;
      actorDisplayName: string;
      targetDisplayName: string;
      reason: string | null;
    }[]
  >(service.origin, owner, 'GET', `${base}/moderation/logs`);
  assert.deepEqual(
    log.map((entry) => entry.actionType),
    ['kick', 'ban_lifted', 'ban', 'timeout'],
  );
  assert.equal(log[3].actorDisplayName, 'admmod');
  assert.equal(log[3].targetDisplayName, 'admmember');
  assert.equal(log[3].reason, 'cool down');
});

test('an emoji is accepted by its bytes, renamed, used in a reaction and offered to members', async () => {
  const owner = await registerAccount(service.origin, 'emojiowner');
  const member = await registerAccount(service.origin, 'emojimember');
  const { server, general } = await sharedServer(service.origin, owner, [member], 'Emojis');
  const base = `/servers/${server.id}`;

  // Text announced as a PNG is refused once its bytes are read.
  const fakeKey = await uploadEmojiFile(
    owner,
    server.id,
    Buffer.from('<html>not a picture</html>'),
    'image/png',
  );
  const fake = await send(owner, 'POST', `${base}/emojis`, {
    name: 'fake',
    objectKey: fakeKey,
    isAnimated: false,
  });
  assert.equal(fake.status, 400);
  assert.equal(fake.body?.code, 'moderation.server_media_invalid');
  // Members without the right get no upload form.
  const noRight = await send(member, 'POST', `${base}/emojis/upload-session`, {
    fileName: 'a.png',
    contentType: 'image/png',
    size: 10,
  });
  assert.equal(noRight.status, 403);

  const key = await uploadEmojiFile(owner, server.id, pngImage(8, 8), 'image/png');
  const created = await send(owner, 'POST', `${base}/emojis`, {
    name: 'party',
    objectKey: key,
    isAnimated: false,
  });
  assert.equal(created.status, 201);
  const emojiId = String(created.body?.id);
  const tooLong = await send(owner, 'PATCH', `${base}/emojis/${emojiId}`, {
    name: 'x'.repeat(33),
  });
  assert.equal(tooLong.status, 400);
  assert.equal(
    (await send(owner, 'PATCH', `${base}/emojis/${emojiId}`, { name: 'fiesta' })).status,
    200,
  );

  const picture = await fetch(String(created.body?.imageUrl));
  assert.equal(picture.status, 200);

  const message = await apiCall<{ id: string }>(
    service.origin,
    owner,
    'POST',
    `/channels/${general.id}/messages`,
    {
      content: 'react to me',
    },
  );
  const reacted = await apiCall<{
    reactions: { kind: string; customEmoji: { name: string } | null }[];
  }>(service.origin, member, 'PUT', `/channels/${general.id}/messages/${message.id}/reactions/me`, {
    customEmojiId: emojiId,
  });
  assert.equal(reacted.reactions[0].kind, 'custom');
  assert.equal(reacted.reactions[0].customEmoji?.name, 'fiesta');

  const mine = await apiCall<{ id: string; name: string; sourceServerName: string }[]>(
    service.origin,
    member,
    'GET',
    '/users/me/emojis',
  );
  assert.deepEqual(
    mine.map((emoji) => [emoji.id, emoji.name, emoji.sourceServerName]),
    [[emojiId, 'fiesta', 'Emojis']],
  );
});

test('the server icon is set from a real picture, refused otherwise, and removed', async () => {
  const owner = await registerAccount(service.origin, 'iconowner');
  const member = await registerAccount(service.origin, 'iconmember');
  const { server } = await sharedServer(service.origin, owner, [member], 'Icons');
  const base = `/servers/${server.id}`;
  const upload = async (bytes: Buffer): Promise<string> => {
    const session = await apiCall<UploadSession>(
      service.origin,
      owner,
      'POST',
      `${base}/icon/upload-session`,
      { fileName: 'icon.png', contentType: 'image/png', size: bytes.length },
    );
    const form = new FormData();
    for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
    form.append('file', new Blob([new Uint8Array(bytes)], { type: 'image/png' }), 'icon.png');
    const uploaded = await fetch(new URL(session.uploadUrl, service.origin), {
      method: 'POST',
      body: form,
    });
    assert.ok(uploaded.ok);
    return session.objectKey;
  };

  const gifAsIcon = await upload(Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;', 'latin1'));
  const refused = await send(owner, 'POST', `${base}/icon/complete`, { objectKey: gifAsIcon });
  assert.equal(refused.status, 400);
  assert.equal(refused.body?.code, 'moderation.server_media_invalid');
  const noRight = await send(member, 'DELETE', `${base}/icon`);
  assert.equal(noRight.status, 403);

  const set = await apiCall<{ iconUrl: string | null }>(
    service.origin,
    owner,
    'POST',
    `${base}/icon/complete`,
    { objectKey: await upload(pngImage(4, 4)) },
  );
  assert.ok(set.iconUrl);
  assert.equal((await fetch(set.iconUrl)).status, 200);
  const removed = await apiCall<{ iconUrl: string | null }>(
    service.origin,
    owner,
    'DELETE',
    `${base}/icon`,
  );
  assert.equal(removed.iconUrl, null);
  // The replaced picture's file is gone with it.
  assert.equal((await fetch(set.iconUrl)).status, 404);
});

test('a reaction with a bound custom emoji grants its role and taking it back removes it', async () => {
  const owner = await registerAccount(service.origin, 'rrowner');
  const member = await registerAccount(service.origin, 'rrmember');
  const { server, general } = await sharedServer(service.origin, owner, [member], 'Roles');
  const base = `/servers/${server.id}`;
  const other = await sharedServer(service.origin, owner, [], 'Elsewhere');

  const key = await uploadEmojiFile(owner, server.id, pngImage(8, 8), 'image/png');
  const emoji = await apiCall<{ id: string }>(service.origin, owner, 'POST', `${base}/emojis`, {
    name: 'badge',
    objectKey: key,
    isAnimated: false,
  });
  const role = await apiCall<{ id: string }>(service.origin, owner, 'POST', `${base}/roles`, {});
  const post = (channelId: string, content: string) =>
    apiCall<{ id: string }>(service.origin, owner, 'POST', `/channels/${channelId}/messages`, {
      content,
    });
  const message = await post(general.id, 'react for the badge');
  const foreign = await post(other.general.id, 'not this server');

  const bind = (channelId: string, messageId: string) =>
    send(owner, 'POST', `${base}/reaction-roles`, {
      channelId,
      messageId,
      emojiKey: `custom:${emoji.id}`,
      roleId: role.id,
    });
  const refused = await bind(general.id, foreign.id);
  assert.equal(refused.status, 400);
  assert.equal(refused.body?.code, 'reaction_roles.message_invalid');
  const binding = await bind(general.id, message.id);
  assert.equal(binding.status, 201);

  const memberRoles = async () => {
    const members = await apiCall<{ userId: string; roleIds: string[] }[]>(
      service.origin,
      owner,
      'GET',
      `${base}/members`,
    );
    return members.find((entry) => entry.userId === member.user.id)?.roleIds ?? [];
  };
  const reactions = `/channels/${general.id}/messages/${message.id}/reactions/me`;
  await apiCall(service.origin, member, 'PUT', reactions, { customEmojiId: emoji.id });
  assert.ok((await memberRoles()).includes(role.id));
  await apiCall(service.origin, member, 'DELETE', reactions, { customEmojiId: emoji.id });
  assert.ok(!(await memberRoles()).includes(role.id));
});
