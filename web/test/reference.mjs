// What the browser test measures the page against: the blocks of a DDS file the tool wrote, and
// the comparison of the GPU's decoded texels with the tool's decoder, texel by texel, with the
// tolerance each palette entry allows.
//
// BC7: exact. Its weights are integers of the format ((64 - w) * a + w * b + 32) >> 6, which
// leaves a decoder no choice.
// BC1 and BC4 (each half of BC5): the endpoints exactly, the interpolated entries within 1.
// The tool's decoder rounds the exact values to nearest, (2 * a + b + 1) / 3 and
// ((8 - k) * a + (k - 1) * b + 3) / 7 of the endpoints widened to 8 bits; the formats fix only
// the 1/3-2/3 and k/7 weights, and GPUs interpolate at higher precision (from the 5- and 6-bit
// endpoints, or in float) or round otherwise. Chromium's software renderer (SwiftShader) rounds
// some of them down: 1 below the tool's value. Every such choice lands within 1 of the exact
// value's nearest integer. Anything else, and alpha, must be exact.
import assert from 'node:assert/strict';

const DDS_MAGIC = 0x20534444;  // 'DDS '
const DX10 = 0x30315844;       // 'DX10'

/** The first level's blocks of a DDS file of blockBytes blocks (the tool's layout). */
export function ddsBlocks(file, blockBytes) {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  assert.equal(view.getUint32(0, true), DDS_MAGIC, 'not a DDS file');
  const height = view.getUint32(12, true), width = view.getUint32(16, true);
  const start = 128 + (view.getUint32(84, true) === DX10 ? 20 : 0);
  const length = Math.ceil(width / 4) * Math.ceil(height / 4) * blockBytes;
  return { width, height, blocks: file.subarray(start, start + length) };
}

const BLOCK_BYTES = { bc1: 8, bc5: 16, bc7: 16 };
export const blockBytesOf = (format) => BLOCK_BYTES[format];

/**
 * For texel k of a block, per channel, whether its value is interpolated between the
 * endpoints (the entries a GPU may round otherwise).
 */
function interpolated(format, block, k) {
  if (format === 'bc7') return [false, false, false, false];
  if (format === 'bc1') {
    const c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    const index = (block[4 + (k >> 2)] >> (2 * (k & 3))) & 3;
    // Four colours: entries 2 and 3 interpolated; three colours: 2 the midpoint, 3 black.
    const mixed = c0 > c1 ? index >= 2 : index === 2;
    return [mixed, mixed, mixed, false];
  }
  const half = (offset) => {
    const e0 = block[offset], e1 = block[offset + 1];
    let codes = 0n;
    for (let b = 0; b < 6; ++b) codes |= BigInt(block[offset + 2 + b]) << BigInt(8 * b);
    const code = Number((codes >> BigInt(3 * k)) & 7n);
    // Eight values: codes 2 to 7 interpolated; six values: 2 to 5, then 0 and 255.
    return e0 > e1 ? code >= 2 : code >= 2 && code <= 5;
  };
  return [half(0), half(8), false, false];
}

/**
 * Texels (RGBA8, top row first) the GPU decoded from blocks against the tool's decoder's:
 * { count, worst, first, rounded }: count the channel values outside the tolerance, first up to
 * five of them, rounded those that differ within it.
 */
export function compareDecoded(format, blocks, width, height, got, want) {
  assert.equal(got.length, width * height * 4, 'the GPU gave texels of another size');
  assert.equal(want.length, width * height * 4, "the tool's decoder gave texels of another size");
  const bytes = BLOCK_BYTES[format], cols = Math.ceil(width / 4);
  let count = 0, worst = 0, rounded = 0;
  const first = [];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const offset = ((y >> 2) * cols + (x >> 2)) * bytes;
      const block = blocks.subarray(offset, offset + bytes);
      const mixed = interpolated(format, block, (y & 3) * 4 + (x & 3));
      for (let c = 0; c < 4; ++c) {
        const i = 4 * (y * width + x) + c;
        const d = Math.abs(got[i] - want[i]);
        worst = Math.max(worst, d);
        if (d > (mixed[c] ? 1 : 0)) {
          ++count;
          if (first.length < 5) first.push(`(${x}, ${y}) ${'RGBA'[c]}: GPU ${got[i]}, tool ${want[i]}`);
        } else if (d > 0) {
          ++rounded;
        }
      }
    }
  }
  return { count, worst, first, rounded };
}

/** Fails unless compareDecoded finds every value within the tolerance; returns what it found. */
export function assertDecodedMatches(format, blocks, width, height, got, want, what) {
  const found = compareDecoded(format, blocks, width, height, got, want);
  const { count, worst, first } = found;
  assert.ok(count === 0, `${what}: ${count} channel values differ from the tool's decoder beyond the ` +
                         `tolerance (worst by ${worst}), e.g. ${first.join('; ')}`);
  return found;
}
