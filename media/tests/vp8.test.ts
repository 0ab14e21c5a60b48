import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findVp8Indices, isVp8KeyframeStart } from '../src/vp8';

// Payload descriptors as Chromium sends them (RFC 7741): X|R|N|S|R|PID, then
// I|L|T|K, then the picture id, TL0PICIDX and TID/KEYIDX as flagged.
test('key frame starts and the rewritable fields are found in each descriptor layout', () => {
  const cases: {
    name: string;
    bytes: number[];
    key: boolean;
    pictureId: number | null;
    tl0: number | null;
  }[] = [
    { name: 'no extension, key frame', bytes: [0x10, 0x00], key: true, pictureId: null, tl0: null },
    {
      name: 'no extension, delta frame',
      bytes: [0x10, 0x01],
      key: false,
      pictureId: null,
      tl0: null,
    },
    { name: 'not a partition start', bytes: [0x00, 0x00], key: false, pictureId: null, tl0: null },
    { name: 'second partition', bytes: [0x11, 0x00], key: false, pictureId: null, tl0: null },
    {
      name: '15-bit picture id, tl0, tid',
      bytes: [0x90, 0xe0, 0x81, 0x23, 0x07, 0x40, 0x00],
      key: true,
      pictureId: 2,
      tl0: 4,
    },
    {
      name: '15-bit picture id, tl0, tid, delta',
      bytes: [0x90, 0xe0, 0x81, 0x23, 0x07, 0x40, 0x01],
      key: false,
      pictureId: 2,
      tl0: 4,
    },
    {
      name: '7-bit picture id only',
      bytes: [0x90, 0x80, 0x05, 0x00],
      key: true,
      pictureId: null,
      tl0: null,
    },
    {
      name: 'truncated descriptor',
      bytes: [0x90, 0xe0, 0x81],
      key: false,
      pictureId: null,
      tl0: null,
    },
    { name: 'empty', bytes: [], key: false, pictureId: null, tl0: null },
  ];
  for (const c of cases) {
    const payload = Buffer.from(c.bytes);
    assert.equal(isVp8KeyframeStart(payload), c.key, c.name);
    const found = findVp8Indices(payload);
    assert.equal(found.pictureIdOffset, c.pictureId, `${c.name}: picture id`);
    assert.equal(found.tl0Offset, c.tl0, `${c.name}: tl0`);
  }
});
