// compressTexture against the native tool: the same PNG through `bcforge compress` and, decoded
// by pngjs, through the package must give the same file, byte for byte, over a table of options
// and both containers (real images of the corpus and generated ones of odd sizes), and so must
// the file itself through compressTextureFile (and PNG, JPEG and TGA files of every kind the
// readers take); then the encoder, the pool and CommonJS give that file too, and bad options and
// files are refused as the tool refuses them. BCFORGE_TOOL names the native tool,
// BCFORGE_NPM_TOOLS the folder whose node_modules has pngjs, BCFORGE_CORPUS the corpus of real
// images.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { loadPackage, mixedImage, packageDir } from './support.mjs';

const tool = process.env.BCFORGE_TOOL;
const corpus = process.env.BCFORGE_CORPUS;
if (!tool || !existsSync(tool)) throw new Error(`BCFORGE_TOOL (${tool}) must name the native bcforge (build/release/bin/bcforge)`);
if (!corpus || !existsSync(corpus)) throw new Error(`BCFORGE_CORPUS (${corpus}) must name the corpus of real images`);
const { PNG } = createRequire(path.join(process.env.BCFORGE_NPM_TOOLS, 'package.json'))('pngjs');

const bcforge = await loadPackage();
const scratch = mkdtempSync(path.join(tmpdir(), 'bcforge-texture-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// A PNG file and what the package is given for it: its texels as pngjs decodes them (RGBA), and
// whether the file has an alpha channel, which the tool keeps (BC7).
function pngImage(file) {
  const png = PNG.sync.read(readFileSync(file));
  return { file, width: png.width, height: png.height, rgba: new Uint8Array(png.data), alpha: png.alpha };
}

function generated(name, width, height, seed, colorType) {
  const rgba = mixedImage(width, height, seed);
  const png = new PNG({ width, height });
  png.data = Buffer.from(rgba);
  const file = path.join(scratch, `${name}.png`);
  writeFileSync(file, PNG.sync.write(png, { colorType }));
  return pngImage(file);
}

const images = {
  rust: pngImage(path.join(corpus, 'game_rust.png')),              // 512x512 RGB
  decal: pngImage(path.join(corpus, 'alpha_decal_sign.png')),      // 256x256 RGBA, half transparent
  normal: pngImage(path.join(corpus, 'normal_organic.png')),       // 512x512 tangent-space normals
  odd: generated('odd', 130, 66, 3, 6),                            // RGBA, edge blocks padded
  thin: generated('thin', 37, 5, 4, 2),                            // RGB, a chain longer on one side
};

// [image, tool options, package options]: every option of the tool, each container.
const CASES = [
  ['rust', ['-f', 'bc1'], { format: 'bc1' }],
  ['rust', ['-f', 'bc7', '--srgb', '--mipmaps'], { format: 'bc7', srgb: true, mipmaps: true }],
  ['rust', ['-f', 'bc1', '--mip-levels', '3', '--mip-filter', 'box', '--container', 'ktx2'],
   { format: 'bc1', mipLevels: 3, mipFilter: 'box', container: 'ktx2' }],
  ['rust', ['-f', 'bc7', '--mipmaps', '--container', 'ktx2', '--zstd', '9'],
   { format: 'bc7', mipmaps: true, container: 'ktx2', zstd: 9 }],
  ['decal', ['-f', 'bc7', '--mipmaps', '--alpha-coverage', '0.5'], { format: 'bc7', mipmaps: true, alphaCoverage: 0.5 }],
  ['decal', ['-f', 'bc7', '--srgb', '--mipmaps', '--container', 'ktx2', '--zstd', '3', '--solid-threshold', '6'],
   { format: 'bc7', srgb: true, mipmaps: true, container: 'ktx2', zstd: 3, solidThreshold: 6 }],
  ['decal', ['-f', 'bc1', '--srgb', '--mipmaps'], { format: 'bc1', srgb: true, mipmaps: true }],
  ['normal', ['-f', 'bc5', '--normal', '--mipmaps'], { format: 'bc5', normal: true, mipmaps: true }],
  ['normal', ['-f', 'bc5', '--mipmaps', '--container', 'ktx2', '--solid-threshold', '-1'],
   { format: 'bc5', mipmaps: true, container: 'ktx2', solidThreshold: -1 }],
  ['odd', ['-f', 'bc7', '--mipmaps'], { format: 'bc7', mipmaps: true }],
  ['odd', ['-f', 'bc5', '--mip-levels', '4', '--container', 'ktx2', '--zstd', '1'],
   { format: 'bc5', mipLevels: 4, container: 'ktx2', zstd: 1 }],
  ['odd', ['-f', 'bc7', '--mip-levels', '2', '--container', 'ktx2', '--zstd', '19'],
   { format: 'bc7', mipLevels: 2, container: 'ktx2', zstd: 19 }],
  ['thin', ['-f', 'bc5', '--container', 'ktx2', '--zstd', '22'], { format: 'bc5', container: 'ktx2', zstd: 22 }],
  ['odd', ['-f', 'bc1', '--mipmaps', '--mip-filter', 'box', '--solid-threshold', '20'],
   { format: 'bc1', mipmaps: true, mipFilter: 'box', solidThreshold: 20 }],
  ['thin', ['-f', 'bc7', '--srgb', '--mipmaps', '--container', 'ktx2'],
   { format: 'bc7', srgb: true, mipmaps: true, container: 'ktx2' }],
  ['thin', ['-f', 'bc1', '--mipmaps'], { format: 'bc1', mipmaps: true }],
];

let next = 0;
function toolFile(image, args, container = 'dds') {
  const out = path.join(scratch, `out${next++}.${container}`);
  execFileSync(tool, ['compress', image.file, '-q', '-o', out, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
  return new Uint8Array(readFileSync(out));
}

const label = (name, args) => `${name} ${args.join(' ')}`;
const sameFile = (got, want, what) => {
  assert.ok(got instanceof Uint8Array, what);
  assert.equal(got.length, want.length, `${what}: file size`);
  assert.ok(Buffer.from(got).equals(Buffer.from(want)), `${what}: file bytes`);
};

test('compressTexture and compressTextureFile give the file the tool writes', async (t) => {
  for (const [name, args, options] of CASES) {
    await t.test(label(name, args), async () => {
      const image = images[name];
      const want = toolFile(image, args, options.container);
      sameFile(await bcforge.compressTexture(image.rgba, image.width, image.height, { ...options, alpha: image.alpha }),
               want, 'texels');
      sameFile(await bcforge.compressTextureFile(readFileSync(image.file), options), want, 'file');
    });
  }
});

// The readers' own fixtures: PNG, JPEG and TGA of every kind, read in the module as the tool reads them.
const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'fuzz', 'corpus');
const FILES = [
  'fuzz_png_decode/grey_16bit.png', 'fuzz_png_decode/grey_alpha_8bit.png', 'fuzz_png_decode/palette_4bit.png',
  'fuzz_png_decode/rgb_16bit.png', 'fuzz_png_decode/rgba_8bit_interlaced.png',
  'fuzz_jpeg_decode/ycc420_baseline.jpg', 'fuzz_jpeg_decode/ycc422_progressive.jpg',
  'fuzz_jpeg_decode/ycc_arithmetic.jpg', 'fuzz_jpeg_decode/cmyk_adobe.jpg', 'fuzz_jpeg_decode/ycc_411_restart.jpg',
  'fuzz_tga_decode/rgba32_rle_across_attr0.tga', 'fuzz_tga_decode/map15_rle.tga', 'fuzz_tga_decode/grey16_alpha_rle_right.tga',
];

test('compressTextureFile reads PNG, JPEG and TGA files as the tool does', async () => {
  for (const name of FILES) {
    const file = { file: path.join(fixtures, name) };
    sameFile(await bcforge.compressTextureFile(readFileSync(file.file), { format: 'bc7', mipmaps: true }),
             toolFile(file, ['-f', 'bc7', '--mipmaps']), name);
  }
});

test('files the tool refuses are refused with its reasons, and the encoder stays usable', async () => {
  const png = readFileSync(images.decal.file);
  const refusals = [
    [png.subarray(0, 100), /PNG/i],                                  // truncated inside libpng: its longjmp
    [Buffer.concat([png.subarray(0, 60), Buffer.alloc(40, 0x55), png.subarray(100)]), /PNG/i],
    [readFileSync(path.join(fixtures, 'fuzz_jpeg_decode/ycc420_baseline.jpg')).subarray(0, 400), /JPEG/i],
    [Buffer.from('GIF89a\x01\x00\x01\x00'), /GIF/],
    [Buffer.from('not an image at all, just some text'), /./],
  ];
  const encoder = await bcforge.createTextureEncoder();
  for (const [bytes, message] of refusals) {
    const file = path.join(scratch, `bad${next++}.png`);
    writeFileSync(file, bytes);
    let toolMessage = '';
    try {
      execFileSync(tool, ['compress', file, '-q', '-f', 'bc1', '-o', path.join(scratch, 'bad.dds')], { stdio: 'pipe' });
    } catch (error) {
      toolMessage = String(error.stderr);
    }
    assert.ok(toolMessage, 'the tool refused it too');
    assert.throws(() => encoder.compressTextureFile(bytes, { format: 'bc1' }), (error) =>
      error instanceof RangeError && message.test(error.message) && toolMessage.includes(error.message.replace(/^bcforge: /, '')),
    `the tool: ${toolMessage}`);
  }
  await assert.rejects(bcforge.compressTextureFile(new Uint8Array(0), { format: 'bc1' }), /the file is empty/);
  await assert.rejects(bcforge.compressTextureFile('file.png', { format: 'bc1' }), TypeError);
  sameFile(encoder.compressTextureFile(png, { format: 'bc7' }), toolFile(images.decal, ['-f', 'bc7']), 'after the refusals');
});

test('RGB texels, ImageData and the alpha the texels show give the same file', async () => {
  const { width, height, rgba } = images.rust;
  const want = toolFile(images.rust, ['-f', 'bc7', '--mipmaps']);
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) rgb.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
  const image = { data: new Uint8ClampedArray(rgba.buffer), width, height };
  // Opaque texels: no alpha by default, as the tool for an RGB file.
  for (const got of [await bcforge.compressTexture(rgb, width, height, { format: 'bc7', mipmaps: true }),
                     await bcforge.compressTexture(image, { format: 'bc7', mipmaps: true }),
                     await bcforge.compressTexture(rgba, width, height, { format: 'bc7', mipmaps: true })])
    assert.ok(Buffer.from(got).equals(Buffer.from(want)));
  // Transparent texels: alpha by default, as the tool for an RGBA file.
  const decal = images.decal;
  assert.ok(Buffer.from(await bcforge.compressTexture(decal.rgba, decal.width, decal.height, { format: 'bc7' }))
    .equals(Buffer.from(toolFile(decal, ['-f', 'bc7']))));
});

test('the texture encoder, the pool and CommonJS give the same file; the caller keeps its pixels', async () => {
  const { width, height, rgba } = images.odd;
  const options = { format: 'bc7', mipmaps: true, container: 'ktx2', zstd: 5, alpha: true };
  const want = toolFile(images.odd, ['-f', 'bc7', '--mipmaps', '--container', 'ktx2', '--zstd', '5'], 'ktx2');
  const before = rgba.slice();
  const encoder = await bcforge.createTextureEncoder();
  assert.ok(Buffer.from(encoder.compressTexture(rgba, width, height, options)).equals(Buffer.from(want)));
  assert.ok(Buffer.from(encoder.compressTexture(rgba, width, height, options)).equals(Buffer.from(want)), 'a second call');
  const pool = await bcforge.createPool({ size: 2 });
  try {
    const files = await Promise.all([0, 1, 2].map(() => pool.compressTexture(rgba, width, height, options)));
    for (const file of files) assert.ok(Buffer.from(file).equals(Buffer.from(want)), 'the pool');
    const { alpha, ...fileOptions } = options;
    assert.ok(Buffer.from(await pool.compressTextureFile(readFileSync(images.odd.file), fileOptions)).equals(Buffer.from(want)),
              'the pool, from the file');
    // Blocks and textures side by side in one pool.
    const [blocks] = await Promise.all([pool.encodeBC7(rgba, width, height, { pad: true }),
                                        pool.compressTexture(rgba, width, height, options)]);
    assert.equal(blocks.length, 33 * 17 * 16);
  } finally {
    await pool.close();
  }
  const cjs = createRequire(import.meta.url)(path.join(packageDir, 'index.cjs'));
  assert.ok(Buffer.from(await cjs.compressTexture(rgba, width, height, options)).equals(Buffer.from(want)), 'CommonJS');
  assert.deepEqual(rgba, before);
});

test('bad options are refused before anything is encoded', async () => {
  const { width, height, rgba } = images.odd;
  const refusals = [
    [undefined, TypeError, /needs options with a format/],
    [{}, TypeError, /needs a format/],
    [{ format: 'bc4' }, TypeError, /unknown format/],
    [{ format: 'bc7', container: 'png' }, TypeError, /container must be dds or ktx2/],
    [{ format: 'bc5', srgb: true }, TypeError, /BC5 has no sRGB form/],
    [{ format: 'bc7', normal: true }, TypeError, /normal maps are stored as BC5/],
    [{ format: 'bc7', mipmaps: true, mipLevels: 3 }, TypeError, /give one of them/],
    [{ format: 'bc7', mipLevels: 0 }, RangeError, /mipLevels must be a whole number from 1 to 32/],
    [{ format: 'bc7', mipLevels: 33 }, RangeError, /mipLevels/],
    [{ format: 'bc7', mipFilter: 'lanczos' }, TypeError, /mipFilter must be box or kaiser/],
    [{ format: 'bc7', alphaCoverage: 0.5 }, TypeError, /alphaCoverage needs format bc7 and mipmaps/],
    [{ format: 'bc1', mipmaps: true, alphaCoverage: 0.5 }, TypeError, /alphaCoverage needs/],
    [{ format: 'bc7', mipmaps: true, alphaCoverage: 0 }, RangeError, /above 0 up to 1/],
    [{ format: 'bc7', mipmaps: true, alphaCoverage: 1.5 }, RangeError, /above 0 up to 1/],
    [{ format: 'bc7', zstd: 3 }, TypeError, /for KTX2 files/],
    [{ format: 'bc7', container: 'ktx2', zstd: 23 }, RangeError, /zstd must be a whole number from 1 to 22/],
    [{ format: 'bc7', srgb: 'yes' }, TypeError, /srgb must be true or false/],
    [{ format: 'bc7', solidThreshold: 0.5 }, RangeError, /solidThreshold/],
  ];
  for (const [options, type, message] of refusals)
    await assert.rejects(bcforge.compressTexture(rgba, width, height, options), (error) =>
      error instanceof type && message.test(error.message), JSON.stringify(options));
  await assert.rejects(bcforge.compressTexture(rgba, width, height - 1, { format: 'bc7' }), RangeError);
  await assert.rejects(bcforge.compressTexture(new Uint8Array(0), 0, 0, { format: 'bc7' }), /at least one texel/);
  // The tool's size limit, before the texels are looked at.
  await assert.rejects(bcforge.compressTexture(new Uint8Array(4), 16385, 16384, { format: 'bc7' }),
                       (error) => error instanceof RangeError && /image too large \(16385 x 16384\)/.test(error.message));
  // After the refusals the shared encoder still works.
  assert.ok((await bcforge.compressTexture(rgba, width, height, { format: 'bc1' })).length > 128);
});
