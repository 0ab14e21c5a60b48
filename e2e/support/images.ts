// Pictures for browser tests: a real PNG built in memory, and an image
// message posted through the REST API (upload form, then the message).
import { crc32, deflateSync } from 'node:zlib';
import { apiCall, type Grant } from './accounts';

/** A real PNG of `width` × `height` opaque pixels. */
export function pngImage(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const rows: Buffer[] = [];
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 3); // filter byte 0, then RGB
    for (let x = 0; x < width; x += 1)
      row.set([(40 * x) % 256, 90, (200 + 30 * y) % 256], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
}

/** Posts a message of `grant` to a channel with `image` attached as `fileName`; the message id. */
export async function postImageMessage(
  origin: string,
  grant: Grant,
  channelId: string,
  fileName: string,
  image: Buffer,
  content = '',
): Promise<string> {
  const session = await apiCall<UploadSession>(
    origin,
    grant,
    'POST',
    `/channels/${channelId}/messages/attachments/upload-session`,
    { fileName, contentType: 'image/png', size: image.length },
  );
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  form.append('file', new Blob([new Uint8Array(image)], { type: 'image/png' }), fileName);
  const uploaded = await fetch(new URL(session.uploadUrl, origin), { method: 'POST', body: form });
  if (!uploaded.ok) throw new Error(`the upload answered ${uploaded.status}`);
  const message = await apiCall<{ id: string }>(
    origin,
    grant,
    'POST',
    `/channels/${channelId}/messages`,
    {
      content,
      attachments: [{ objectKey: session.objectKey, fileName }],
    },
  );
  return message.id;
}
