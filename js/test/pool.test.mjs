// The worker pool: the bytes of one call on the calling thread, whether an image is cut into
// bands or not, for any pool size and many calls at once; errors, closing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { loadPackage, mixedImage, rgbOf } from './support.mjs';

const bcforge = await loadPackage();

test('large images in bands of block rows give the bytes of one call, at any pool size', async () => {
  const encoder = await bcforge.createEncoder();
  // Sizes whose block rows do not split evenly, with partial blocks at the edges, padded or not.
  const images = [[1030, 1030, 5], [2045, 520, 6], [517, 2049, 7]];
  for (const size of [1, 3, 4]) {
    const pool = await bcforge.createPool({ size });
    assert.equal(pool.size, size);
    try {
      for (const [width, height, seed] of images) {
        const rgba = mixedImage(width, height, seed);
        for (const format of ['bc1', 'bc5', 'bc7']) {
          const pixels = format === 'bc7' ? rgba : rgbOf(rgba);
          for (const options of [{}, { pad: true, solidThreshold: 4 }]) {
            const want = encoder.encode(format, pixels, width, height, options);
            const got = await pool.encode(format, pixels, width, height, options);
            assert.ok(Buffer.from(got).equals(Buffer.from(want)),
                      `${format} ${width}x${height} ${JSON.stringify(options)} on ${size} workers`);
          }
        }
      }
    } finally {
      await pool.close();
    }
  }
});

test('many calls at once come back each with its own bytes', async () => {
  const encoder = await bcforge.createEncoder();
  const pool = await bcforge.createPool({ size: 3 });
  try {
    const calls = [];
    for (let i = 0; i < 24; ++i) {
      const width = 8 + 4 * i, height = 12 + (i % 5) * 4;
      const rgba = mixedImage(width, height, 100 + i);
      const method = ['encodeBC1', 'encodeBC5', 'encodeBC7'][i % 3];
      calls.push(pool[method](rgba, width, height).then((blocks) => [blocks, encoder[method](rgba, width, height)]));
    }
    for (const [got, want] of await Promise.all(calls)) assert.deepEqual(got, want);
    // The caller's pixels are left as they were (the pool sends copies).
    const rgba = mixedImage(64, 64, 9), copy = rgba.slice();
    await pool.encodeBC7(rgba, 64, 64);
    assert.deepEqual(rgba, copy);
  } finally {
    await pool.close();
  }
});

test('bad input is refused, and a closed pool takes no more calls', async () => {
  const pool = await bcforge.createPool({ size: 2 });
  await assert.rejects(() => pool.encodeBC1(new Uint8Array(10), 4, 4), RangeError);
  await assert.rejects(() => pool.encode('bc9', new Uint8Array(48), 4, 4), TypeError);
  const pending = assert.rejects(pool.encodeBC7(mixedImage(1024, 1024, 3), 1024, 1024), /closed/);
  await pool.close();
  await pending;
  await assert.rejects(() => pool.encodeBC1(new Uint8Array(48), 4, 4), /closed/);
  await pool.close();  // twice is harmless
  await assert.rejects(() => bcforge.createPool({ size: 0 }), RangeError);
  await assert.rejects(() => bcforge.createPool({ size: 1.5 }), RangeError);
});
