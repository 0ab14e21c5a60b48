/** Whether an RTP payload of VP8 starts a key frame (RFC 7741 descriptor + payload header). */
export function isVp8KeyframeStart(payload: Buffer): boolean {
  if (payload.length < 1) return false;
  const first = payload[0];
  const extended = (first & 0x80) !== 0;
  const startOfPartition = (first & 0x10) !== 0;
  const partitionId = first & 0x07;
  if (!startOfPartition || partitionId !== 0) return false;
  let offset = 1;
  if (extended) {
    if (payload.length < 2) return false;
    const ext = payload[1];
    offset = 2;
    if (ext & 0x80) {
      if (payload.length <= offset) return false;
      offset += payload[offset] & 0x80 ? 2 : 1;
    }
    if (ext & 0x40) offset += 1;
    if (ext & 0x30) offset += 1;
  }
  if (payload.length <= offset) return false;
  // The P bit is 0 on key frames.
  return (payload[offset] & 0x01) === 0;
}

/** Where the 15-bit picture id and the TL0PICIDX sit in a VP8 payload, if present. */
export interface Vp8Indices {
  pictureIdOffset: number | null;
  tl0Offset: number | null;
}

export function findVp8Indices(payload: Buffer): Vp8Indices {
  const none = { pictureIdOffset: null, tl0Offset: null };
  if (payload.length < 2 || (payload[0] & 0x80) === 0) return none;
  const ext = payload[1];
  let offset = 2;
  let pictureIdOffset: number | null = null;
  if (ext & 0x80) {
    if (payload.length <= offset) return none;
    // Only the two-byte form can be rewritten in place without losing range.
    if (payload[offset] & 0x80) {
      if (payload.length < offset + 2) return none;
      pictureIdOffset = offset;
      offset += 2;
    } else {
      offset += 1;
    }
  }
  let tl0Offset: number | null = null;
  if (ext & 0x40) {
    if (payload.length <= offset) return none;
    tl0Offset = offset;
  }
  return { pictureIdOffset, tl0Offset };
}
