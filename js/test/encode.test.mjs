// The package's encoders against the native library: a table of hashes of what the native
// x86-64 library (libbcforge.so, at every level alike) writes for seeded images, every format,
// threshold class and both edge treatments; then the ways pixels may come in, and bad input.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { fnv1a, loadPackage, mixedImage, rgbOf } from './support.mjs';

const bcforge = await loadPackage();

// [format, width, height, seed, solidThreshold, pad, FNV-1a of the native library's output]
// (the padded rows: the native library on the image padded by repeating its last column and row).
const NATIVE = [
  ['bc1', 130, 66, 1, 0, false, '0x6b49c9c0b241ac4e'],
  ['bc1', 130, 66, 1, -1, false, '0x6b49c9c0b241ac4e'],
  ['bc1', 130, 66, 1, 4, false, '0x6b49c9c0b241ac4e'],
  ['bc1', 130, 66, 1, 600, false, '0x516c43f605b0d42d'],
  ['bc5', 130, 66, 1, 0, false, '0xda16a62edfcb0694'],
  ['bc5', 130, 66, 1, -1, false, '0xda16a62edfcb0694'],
  ['bc5', 130, 66, 1, 4, false, '0xa3dea012faf1f469'],
  ['bc5', 130, 66, 1, 600, false, '0x008686977e7cb5af'],
  ['bc7', 130, 66, 1, 0, false, '0x7b8045ec8c583054'],
  ['bc7', 130, 66, 1, -1, false, '0xcd3582f8b5223f6c'],
  ['bc7', 130, 66, 1, 4, false, '0x25f85fdbeadf0220'],
  ['bc7', 130, 66, 1, 600, false, '0xa31c0b8f1be1be18'],
  ['bc1', 130, 66, 1, 0, true, '0xa2f804c1cd4588a7'],
  ['bc1', 130, 66, 1, -1, true, '0xa2f804c1cd4588a7'],
  ['bc1', 130, 66, 1, 4, true, '0xa2f804c1cd4588a7'],
  ['bc1', 130, 66, 1, 600, true, '0xfb614a3acfe731a1'],
  ['bc5', 130, 66, 1, 0, true, '0x25afe72b1858ea96'],
  ['bc5', 130, 66, 1, -1, true, '0x25afe72b1858ea96'],
  ['bc5', 130, 66, 1, 4, true, '0x0c64f710dbe9b924'],
  ['bc5', 130, 66, 1, 600, true, '0x162cd1c999ae61d1'],
  ['bc7', 130, 66, 1, 0, true, '0x32746e17a3fbccc1'],
  ['bc7', 130, 66, 1, -1, true, '0x2095d468f34e2aa0'],
  ['bc7', 130, 66, 1, 4, true, '0x637c2a82ad40d000'],
  ['bc7', 130, 66, 1, 600, true, '0x0d1d352455f47062'],
  ['bc1', 64, 64, 2, 0, false, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, -1, false, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, 4, false, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, 600, false, '0x009aa2117acd857d'],
  ['bc5', 64, 64, 2, 0, false, '0xbd266b921d9f4624'],
  ['bc5', 64, 64, 2, -1, false, '0xbd266b921d9f4624'],
  ['bc5', 64, 64, 2, 4, false, '0x2cc217726ee401d2'],
  ['bc5', 64, 64, 2, 600, false, '0x2eb4d344565e5519'],
  ['bc7', 64, 64, 2, 0, false, '0xff4c51254026da7e'],
  ['bc7', 64, 64, 2, -1, false, '0x9e4c5bd5d520ce96'],
  ['bc7', 64, 64, 2, 4, false, '0x84adf74f0330fe93'],
  ['bc7', 64, 64, 2, 600, false, '0xe4a18877055fefd0'],
  ['bc1', 64, 64, 2, 0, true, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, -1, true, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, 4, true, '0x2bf0747be009616b'],
  ['bc1', 64, 64, 2, 600, true, '0x009aa2117acd857d'],
  ['bc5', 64, 64, 2, 0, true, '0xbd266b921d9f4624'],
  ['bc5', 64, 64, 2, -1, true, '0xbd266b921d9f4624'],
  ['bc5', 64, 64, 2, 4, true, '0x2cc217726ee401d2'],
  ['bc5', 64, 64, 2, 600, true, '0x2eb4d344565e5519'],
  ['bc7', 64, 64, 2, 0, true, '0xff4c51254026da7e'],
  ['bc7', 64, 64, 2, -1, true, '0x9e4c5bd5d520ce96'],
  ['bc7', 64, 64, 2, 4, true, '0x84adf74f0330fe93'],
  ['bc7', 64, 64, 2, 600, true, '0xe4a18877055fefd0'],
  ['bc1', 7, 9, 3, 0, false, '0x55c9a30c8e9181c5'],
  ['bc1', 7, 9, 3, -1, false, '0x55c9a30c8e9181c5'],
  ['bc1', 7, 9, 3, 4, false, '0x55c9a30c8e9181c5'],
  ['bc1', 7, 9, 3, 600, false, '0x60cdac055b94ffe9'],
  ['bc5', 7, 9, 3, 0, false, '0x2378b7b850c20a60'],
  ['bc5', 7, 9, 3, -1, false, '0x2378b7b850c20a60'],
  ['bc5', 7, 9, 3, 4, false, '0x9db73ef184485cb9'],
  ['bc5', 7, 9, 3, 600, false, '0x36551972bc003a39'],
  ['bc7', 7, 9, 3, 0, false, '0xedeb8a8f44cf0f7f'],
  ['bc7', 7, 9, 3, -1, false, '0xedeb8a8f44cf0f7f'],
  ['bc7', 7, 9, 3, 4, false, '0x2521c82b0b083fb4'],
  ['bc7', 7, 9, 3, 600, false, '0xfd683d02120dc122'],
  ['bc1', 7, 9, 3, 0, true, '0x92962d179428de96'],
  ['bc1', 7, 9, 3, -1, true, '0x92962d179428de96'],
  ['bc1', 7, 9, 3, 4, true, '0x92962d179428de96'],
  ['bc1', 7, 9, 3, 600, true, '0x5918abe7673231d5'],
  ['bc5', 7, 9, 3, 0, true, '0x0926192c6c17398e'],
  ['bc5', 7, 9, 3, -1, true, '0x0926192c6c17398e'],
  ['bc5', 7, 9, 3, 4, true, '0x0d606501817a0897'],
  ['bc5', 7, 9, 3, 600, true, '0xff4694193dcb1413'],
  ['bc7', 7, 9, 3, 0, true, '0x2940612b51fbf67f'],
  ['bc7', 7, 9, 3, -1, true, '0x37c9254228b11da3'],
  ['bc7', 7, 9, 3, 4, true, '0x9f9a24ad6c25728a'],
  ['bc7', 7, 9, 3, 600, true, '0xcba6d7af17c47d8b'],
  ['bc1', 129, 65, 4, 0, false, '0x953e6e0481b55664'],
  ['bc1', 129, 65, 4, -1, false, '0x953e6e0481b55664'],
  ['bc1', 129, 65, 4, 4, false, '0x953e6e0481b55664'],
  ['bc1', 129, 65, 4, 600, false, '0x33df4c933ba8a565'],
  ['bc5', 129, 65, 4, 0, false, '0x95e3e08a9fdf0b45'],
  ['bc5', 129, 65, 4, -1, false, '0x95e3e08a9fdf0b45'],
  ['bc5', 129, 65, 4, 4, false, '0x13c73daa4131af5a'],
  ['bc5', 129, 65, 4, 600, false, '0xa8a5a1d44abd08db'],
  ['bc7', 129, 65, 4, 0, false, '0x7600921d26a368ad'],
  ['bc7', 129, 65, 4, -1, false, '0xd166d4e927254e95'],
  ['bc7', 129, 65, 4, 4, false, '0x1d0503f1413369cb'],
  ['bc7', 129, 65, 4, 600, false, '0xad428517cdabe4ee'],
  ['bc1', 129, 65, 4, 0, true, '0x75837a1a9d1283b0'],
  ['bc1', 129, 65, 4, -1, true, '0x75837a1a9d1283b0'],
  ['bc1', 129, 65, 4, 4, true, '0x75837a1a9d1283b0'],
  ['bc1', 129, 65, 4, 600, true, '0x446c60e5a5674a95'],
  ['bc5', 129, 65, 4, 0, true, '0x51fb1648654cce0a'],
  ['bc5', 129, 65, 4, -1, true, '0x51fb1648654cce0a'],
  ['bc5', 129, 65, 4, 4, true, '0xdaf91ca3b66f6c90'],
  ['bc5', 129, 65, 4, 600, true, '0xdaf3ee57221de0c5'],
  ['bc7', 129, 65, 4, 0, true, '0x64eb6e240dd0feed'],
  ['bc7', 129, 65, 4, -1, true, '0xd7c676d9006dff87'],
  ['bc7', 129, 65, 4, 4, true, '0x104c5814072f5275'],
  ['bc7', 129, 65, 4, 600, true, '0xc929d1211fc2a73a'],
];

test('every format, threshold and edge treatment gives the native bytes', async () => {
  const encoder = await bcforge.createEncoder();
  for (const [format, width, height, seed, solidThreshold, pad, hash] of NATIVE) {
    const rgba = mixedImage(width, height, seed);
    const pixels = format === 'bc7' ? rgba : rgbOf(rgba);
    const what = `${format} ${width}x${height} seed ${seed} threshold ${solidThreshold} pad ${pad}`;
    assert.equal(fnv1a(encoder.encode(format, pixels, width, height, { solidThreshold, pad })), hash, what);
  }
});

test('the plain functions and the encoder agree, and BC1/BC5 read RGB of RGBA', async () => {
  const rgba = mixedImage(64, 64, 2);
  const encoder = await bcforge.createEncoder();
  for (const [name, format] of [['encodeBC1', 'bc1'], ['encodeBC5', 'bc5'], ['encodeBC7', 'bc7']]) {
    const want = NATIVE.find((r) => r[0] === format && r[3] === 2 && r[4] === 4 && !r[5])[6];
    const options = { solidThreshold: 4 };
    assert.equal(fnv1a(await bcforge[name](rgba, 64, 64, options)), want, `${name} from RGBA`);
    assert.equal(fnv1a(encoder[name](rgba, 64, 64, options)), want, `Encoder.${name} from RGBA`);
    assert.equal(fnv1a(await bcforge.encode(format, rgba, 64, 64, options)), want, `encode('${format}') from RGBA`);
    const clamped = new Uint8ClampedArray(rgba.buffer);
    assert.equal(fnv1a(await bcforge[name](clamped, 64, 64, options)), want, `${name} from a Uint8ClampedArray`);
    const image = { data: clamped, width: 64, height: 64 };  // the shape of an ImageData
    assert.equal(fnv1a(await bcforge[name](image, options)), want, `${name} from an ImageData`);
    assert.equal(fnv1a(await bcforge[name](image, 64, 64, options)), want, `${name} from an ImageData and its size`);
  }
  // BC7 from RGB: every alpha 255, as RGBA with opaque alpha.
  const opaque = rgba.slice();
  for (let i = 3; i < opaque.length; i += 4) opaque[i] = 255;
  assert.deepEqual(await bcforge.encodeBC7(rgbOf(rgba), 64, 64), await bcforge.encodeBC7(opaque, 64, 64));
});

test('pixels in a view of a larger buffer are read from the view only', async () => {
  const rgba = mixedImage(64, 64, 2);
  const buffer = new Uint8Array(rgba.length + 40).fill(0xEE);
  buffer.set(rgba, 17);
  const view = buffer.subarray(17, 17 + rgba.length);
  assert.deepEqual(await bcforge.encodeBC7(view, 64, 64), await bcforge.encodeBC7(rgba, 64, 64));
});

test('sizes without a whole block give no bytes', async () => {
  for (const [w, h] of [[0, 0], [3, 100], [100, 3], [0, 8]]) {
    const blocks = await bcforge.encodeBC1(new Uint8Array(w * h * 3), w, h);
    assert.equal(blocks.length, 0, `${w}x${h}`);
  }
  assert.equal((await bcforge.encodeBC7(new Uint8Array(3 * 3 * 4), 3, 3, { pad: true })).length, 16);
});

test('bad input is refused before anything is encoded', async () => {
  const rgb = new Uint8Array(8 * 8 * 3);
  const cases = [
    [() => bcforge.encodeBC1([1, 2, 3], 1, 1), TypeError, /Uint8Array/],
    [() => bcforge.encodeBC1(new Uint16Array(192), 8, 8), TypeError, /Uint8Array/],
    [() => bcforge.encodeBC1(rgb, 8, 7), RangeError, /bytes/],
    [() => bcforge.encodeBC1(rgb, -8, 8), RangeError, /width/],
    [() => bcforge.encodeBC1(rgb, 8.5, 8), RangeError, /width/],
    [() => bcforge.encodeBC1(rgb, 8, '8'), RangeError, /height/],
    [() => bcforge.encodeBC1(rgb, 8, 8, { solidThreshold: 1.5 }), RangeError, /solidThreshold/],
    [() => bcforge.encodeBC1(rgb, 8, 8, { solidThreshold: 2 ** 31 }), RangeError, /solidThreshold/],
    [() => bcforge.encodeBC1(rgb, 8, 8, { channels: 2 }), RangeError, /channels/],
    [() => bcforge.encodeBC1(rgb, 8, 8, { channels: 4 }), RangeError, /bytes/],
    [() => bcforge.encodeBC1(rgb, 8, 8, { pad: 1 }), TypeError, /pad/],
    [() => bcforge.encodeBC1(rgb, 8, 8, 5), TypeError, /options/],
    [() => bcforge.encode('bc2', rgb, 8, 8), TypeError, /format/],
    [() => bcforge.encodeBC7({ data: new Uint8ClampedArray(256), width: 8, height: 8 }, 4, 4), RangeError, /ImageData/],
    [() => bcforge.encodeBC7(new Uint8Array(0), 32768, 16384), RangeError, /2 GiB/],
  ];
  for (const [call, type, message] of cases)
    await assert.rejects(call, (error) => error instanceof type && message.test(error.message), String(call));
  await assert.rejects(() => bcforge.createEncoder({ wasm: 42 }), TypeError);
});
