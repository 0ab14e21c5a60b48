import { gunzipSync } from 'node:zlib';
import { JoinRequest, WrappedJoinRequest, WrappedJoinRequest_Compression } from '@livekit/protocol';

const MAX_JOIN_REQUEST_BYTES = 256 * 1024;

/** Decodes the `join_request` query parameter: base64url, wrapped, maybe gzip. */
export function decodeJoinRequest(param: string): JoinRequest {
  if (param.length > MAX_JOIN_REQUEST_BYTES * 2) throw new Error('join request too large');
  const bytes = Buffer.from(param.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
  const wrapped = WrappedJoinRequest.fromBinary(bytes);
  let inner: Uint8Array;
  switch (wrapped.compression) {
    case WrappedJoinRequest_Compression.NONE:
      inner = wrapped.joinRequest;
      break;
    case WrappedJoinRequest_Compression.GZIP:
      inner = gunzipSync(wrapped.joinRequest, { maxOutputLength: MAX_JOIN_REQUEST_BYTES });
      break;
    default:
      throw new Error('unknown join request compression');
  }
  return JoinRequest.fromBinary(inner);
}
