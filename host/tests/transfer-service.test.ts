// The host's upload and download commands against the real reference
// service: a presigned form from an upload session, the signed size limit,
// and the service's own answers on the way back.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { registerAccount, type Grant } from '../../e2e/support/accounts';
import { startService, type RunningService } from '../../e2e/support/service';
import { invokeInPage, openControlledHost, type ControlledHost } from './session';

interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
  publicUrl: string;
}

// A 1×1 PNG: the avatar upload session accepts images only.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

describe('file transfer through the host against the service', () => {
  let service: RunningService;
  let host: ControlledHost;
  let grant: Grant;
  let saveDir: string;

  before(async () => {
    service = await startService();
    grant = await registerAccount(service.origin, 'hostuploader');
    host = await openControlledHost();
    saveDir = mkdtempSync(join(tmpdir(), 'murvane-saves-'));
  });
  after(async () => {
    await host?.close();
    await service?.stop();
  });

  async function uploadSession(size: number): Promise<UploadSession> {
    const response = await fetch(`${service.origin}/api/users/me/avatar/upload-session`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${grant.accessToken}`,
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ fileName: 'me.png', contentType: 'image/png', size }),
    });
    assert.equal(response.status, 200, await response.clone().text());
    return (await response.json()) as UploadSession;
  }

  test('an upload through the presigned form lands in the file store', async () => {
    const session = await uploadSession(PNG.length);
    const outcome = await invokeInPage(host.page, 'upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: 'me.png',
      fileBytes: [...PNG],
    });
    assert.deepEqual(outcome, { ok: null });
    const served = await fetch(session.publicUrl);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);

    // The same form is good for one file only.
    const again = await invokeInPage(host.page, 'upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: 'me.png',
      fileBytes: [...PNG],
    });
    assert.deepEqual(again, { rejected: 'Dosya yüklenemedi (409).' });
  });

  test('a file above the signed size limit maps to the size text', async () => {
    const session = await uploadSession(16);
    const outcome = await invokeInPage(host.page, 'upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: 'me.png',
      fileBytes: [...PNG],
    });
    assert.deepEqual(outcome, { rejected: 'Dosya boyutu izin verilen sınırı aşıyor.' });
    assert.equal((await fetch(session.publicUrl)).status, 404);
  });

  test('a stored file downloads to the chosen place; a missing one writes nothing', async () => {
    const session = await uploadSession(PNG.length);
    await invokeInPage(host.page, 'upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: 'me.png',
      fileBytes: [...PNG],
    });
    const target = join(saveDir, 'saved.png');
    await host.control.send(`save-answer ${target}`);
    assert.deepEqual(
      await invokeInPage(host.page, 'download_attachment_to_path', {
        url: session.publicUrl,
        fileName: 'me.png',
      }),
      { ok: target },
    );
    assert.deepEqual(readFileSync(target), PNG);

    const missing = join(saveDir, 'missing.png');
    await host.control.send(`save-answer ${missing}`);
    assert.deepEqual(
      await invokeInPage(host.page, 'download_attachment_to_path', {
        url: `${service.origin}/files/avatar_00000000000000000000000000000000`,
        fileName: 'missing.png',
      }),
      { rejected: 'Dosya indirilemedi.' },
    );
    assert.equal(existsSync(missing), false);
  });
});
