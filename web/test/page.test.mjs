// The web page in a real browser: headless Chromium, driven by playwright-core, loads the page
// from a static server on 127.0.0.1 and is used as a person would (files chosen and dropped,
// settings clicked). The native tool makes the references: its test card, its DDS files of the
// same settings and its decoder's texels. Checked: the browser's texels of the PNG are the
// tool's; the page's blocks are the tool's bytes; the GPU's decode of them (BC1 and BC7 linear
// and sRGB, BC5) matches the tool's decoder within the tolerance of reference.mjs; the page's
// PSNR is the tool's; the files it downloads (DDS and KTX2, mipmaps, Zstandard) are the tool's
// files, byte for byte; the page asks for nothing beyond its own folder; the worker pool gives
// the bytes of one call; and the comparison fails on blocks with flipped bits.
//
// Environment (ctest sets the first three): BCFORGE_WEB_DIR the built page, BCFORGE_TOOL the
// native bcforge, BCFORGE_NPM_TOOLS the folder whose node_modules has playwright-core and pngjs;
// BCFORGE_CHROMIUM the browser (default: chromium on PATH). Without the browser or the tool the
// test is skipped (exit 77), unless BCFORGE_REQUIRE_BROWSER=1 (CI) makes that a failure.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { heatMap, measureError, psnrOver } from '../metrics.js';
import { serveFolder } from '../serve.mjs';
import { assertDecodedMatches, blockBytesOf, compareDecoded, ddsBlocks } from './reference.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = process.env.BCFORGE_WEB_DIR ?? path.join(here, '..', '..', 'build', 'wasm', 'web');
const tool = process.env.BCFORGE_TOOL ?? path.join(here, '..', '..', 'build', 'release', 'bin', 'bcforge');
const npmTools = process.env.BCFORGE_NPM_TOOLS ?? path.join(path.dirname(webDir), 'npm-tools');

function onPath(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter).filter(Boolean)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch { /* next */ }
    }
  }
  return null;
}

function missingPrerequisite(message) {
  if (process.env.BCFORGE_REQUIRE_BROWSER === '1') {
    console.error(`page.test: ${message}`);
    process.exit(1);
  }
  console.log(`page.test: skipped: ${message}`);
  process.exit(77);
}

const chromiumPath = process.env.BCFORGE_CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome-stable', 'google-chrome']);
if (!chromiumPath) missingPrerequisite('no chromium on PATH (scripts/bootstrap.sh chromium installs it; BCFORGE_CHROMIUM names another)');
if (!existsSync(tool)) missingPrerequisite(`no native tool at ${tool} (cmake --build --preset release --target bcforge_cli; BCFORGE_TOOL names another)`);
if (!existsSync(path.join(webDir, 'index.html'))) missingPrerequisite(`no page in ${webDir} (cmake --build --preset wasm --target web)`);

const require = createRequire(path.join(npmTools, 'package.json'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

// Chromium's sandbox does not start as root; as any other user it stays on.
const asRoot = process.getuid?.() === 0;
const CHROMIUM_FLAGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                        '--disable-component-update', '--disable-sync'];

const scratch = mkdtempSync(path.join(os.tmpdir(), 'bcforge-page-'));
const readPng = (file) => {
  const png = PNG.sync.read(readFileSync(file));
  return { width: png.width, height: png.height, rgba: new Uint8Array(png.data.buffer, png.data.byteOffset, png.data.length) };
};
// Texels all opaque are written as RGB: the tool then takes the image as opaque, as the page does.
const writePng = (file, { width, height, rgba }) => {
  const png = new PNG({ width, height });
  png.data.set(rgba);
  const opaque = rgba.every((v, i) => (i & 3) !== 3 || v === 255);
  writeFileSync(file, PNG.sync.write(png, { colorType: opaque ? 2 : 6 }));
};
const runTool = (...args) => execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

/**
 * The tool's texture of an image at the page's settings: its blocks, its decoder's texels, and
 * its compare's PSNR and heat map.
 */
const references = new Map();
function toolReference(image, format, colourSpace, solidThreshold) {
  const key = `${image}|${format}|${colourSpace}|${solidThreshold}`;
  if (references.has(key)) return references.get(key);
  const base = path.join(scratch, `${path.basename(image, '.png')}_${format}_${colourSpace}_${solidThreshold}`);
  runTool('compress', image, '-f', format, `--${colourSpace}`, '--solid-threshold', String(solidThreshold),
          '-o', `${base}.dds`, '-q');
  runTool('decompress', `${base}.dds`, '-o', `${base}.png`);
  const compared = JSON.parse(runTool('compare', image, `${base}.dds`, '--diff', `${base}_heat.png`, '--json'));
  const reference = {
    blocks: ddsBlocks(readFileSync(`${base}.dds`), blockBytesOf(format)).blocks,
    decoded: readPng(`${base}.png`).rgba,
    psnr: compared.overall.psnr ?? Infinity,
    heat: readPng(`${base}_heat.png`).rgba,
  };
  references.set(key, reference);
  return reference;
}

let server, browser, page, origin;
const outsideRequests = [], pageErrors = [];
let testCard, crop;

before(async () => {
  // The test card, and a crop of it whose sides are no multiples of 4 (with the alpha ramp and
  // the normal sphere).
  runTool('demo', '--out-dir', path.join(scratch, 'demo'), '--threads', '2');
  testCard = path.join(scratch, 'testcard.png');
  writeFileSync(testCard, readFileSync(path.join(scratch, 'demo', 'testcard.png')));
  const card = readPng(testCard);
  const [x0, y0, width, height] = [0, 259, 381, 253];
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y)
    rgba.set(card.rgba.subarray(((y0 + y) * card.width + x0) * 4, ((y0 + y) * card.width + x0 + width) * 4), y * width * 4);
  crop = path.join(scratch, 'crop.png');
  writePng(crop, { width, height, rgba });

  server = await serveFolder(webDir);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, chromiumSandbox: !asRoot, args: CHROMIUM_FLAGS });
  const context = await browser.newContext();
  // Nothing but the page's own folder: any other address is refused and remembered.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    outsideRequests.push(url);
    return route.abort();
  });
  await context.addInitScript(`globalThis.testBase64 = ${testBase64}`);
  page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') pageErrors.push(message.text()); });
  page.on('requestfailed', (request) => pageErrors.push(`${request.url()}: ${request.failure()?.errorText}`));
  await page.goto(`${origin}/`);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// ---- the page's state, read in the page ----------------------------------------------------
// Typed arrays cross to and from the browser as base64 strings (the page's side is
// globalThis.testBase64, added to the page before its scripts by before()).
function testBase64(u8) {
  let s = '';
  for (let i = 0; i < u8.length; i += 32768) s += String.fromCharCode(...u8.subarray(i, i + 32768));
  return btoa(s);
}
const bytesOf = (base64) => new Uint8Array(Buffer.from(base64, 'base64'));

async function currentResult() {
  const r = await page.evaluate(async () => {
    const b64 = globalThis.testBase64;
    const { currentResult } = await import('./app.js');
    const result = currentResult();
    return {
      name: result.name, width: result.width, height: result.height, format: result.format,
      colourSpace: result.colourSpace, solidThreshold: result.solidThreshold, where: result.where,
      psnr: result.psnr === Infinity ? 'inf' : result.psnr, gpuProblem: result.gpuProblem, mask: result.mask,
      blocks: b64(result.blocks), source: b64(result.source), decoded: result.decoded && b64(result.decoded),
      shownFormat: document.getElementById('decoded-format').textContent,
    };
  });
  return { ...r, psnr: r.psnr === 'inf' ? Infinity : r.psnr, blocks: bytesOf(r.blocks), source: bytesOf(r.source),
           decoded: r.decoded && bytesOf(r.decoded) };
}

/** Does what changes the page's result, then waits for the new one. */
async function nextResult(action) {
  const before = Number(await page.getAttribute('body', 'data-run'));
  await action();
  await page.waitForFunction((n) => document.body.dataset.run > n && document.body.dataset.state === 'ready' ||
                                    document.body.dataset.state === 'error', before, { timeout: 60_000 });
  const state = await page.getAttribute('body', 'data-state');
  assert.equal(state, 'ready', `the page failed: ${await page.textContent('#status')}`);
  return currentResult();
}

async function choose({ format, colourSpace, solidThreshold }) {
  const current = await currentResult().catch(() => null);
  const steps = [];
  if (!current || current.format !== format) steps.push(() => page.check(`input[name="format"][value="${format}"]`));
  if (!current || current.colourSpace !== colourSpace) steps.push(() => page.check(`input[name="colourSpace"][value="${colourSpace}"]`));
  if (!current || current.solidThreshold !== solidThreshold)
    steps.push(async () => { await page.fill('#threshold', String(solidThreshold)); await page.press('#threshold', 'Tab'); });
  let result = current;
  for (const step of steps) result = await nextResult(step);
  return result;
}

let diagnostic = () => {};  // the running test's note in the report

/** The page's result against the tool's texture of the same texels at the same settings. */
function checkAgainstTool(result, image, sourceTexels) {
  const what = `${path.basename(image)} ${result.format} ${result.colourSpace} threshold ${result.solidThreshold}`;
  assert.ok(Buffer.from(result.source).equals(Buffer.from(sourceTexels)), `${what}: the browser's texels are not the tool's`);
  const reference = toolReference(image, result.format, result.colourSpace, result.solidThreshold);
  assert.ok(Buffer.from(result.blocks).equals(Buffer.from(reference.blocks)), `${what}: the page's blocks are not the tool's`);
  assert.ok(result.decoded, `${what}: no GPU decode (${result.gpuProblem})`);
  const { rounded } = assertDecodedMatches(result.format, result.blocks, result.width, result.height, result.decoded,
                                           reference.decoded, what);
  diagnostic(`${what}: ${rounded} interpolated values 1 away from the tool's decoder`);
  // The page's PSNR and heat map are the tool's measures (over the channels the tool's compare
  // measures) of the GPU's texels: on the tool's own texels they give the tool's.
  assert.equal(result.psnr, psnrOver(measureError(result.source, result.decoded), result.mask), `${what}: PSNR`);
  const toolTexels = psnrOver(measureError(result.source, reference.decoded), result.mask);
  assert.ok(Math.abs(toolTexels - reference.psnr) < 1e-9, `${what}: PSNR ${toolTexels} of the tool's texels, the tool says ${reference.psnr}`);
  const heat = heatMap(result.source, reference.decoded, result.mask);
  assert.ok(Buffer.from(heat.buffer).equals(Buffer.from(reference.heat)), `${what}: the heat map is not the tool's`);
  return reference;
}

// ---- the tests ----------------------------------------------------------------------------
test('the page loads from its folder alone and the GPU has every format', async () => {
  const support = await page.$$eval('#support li', (items) => items.map((li) => [li.textContent, li.className]));
  assert.equal(support.length, 5);
  for (const [text, className] of support) assert.equal(className, '', `missing on this GPU: ${text}`);
  assert.deepEqual(outsideRequests, []);
  assert.deepEqual(pageErrors, []);
});

const CASES = [
  // image, format, colour space, solid threshold; the test card's 393216 texels go to the pool
  ['testcard', 'bc7', 'linear', 0],
  ['testcard', 'bc7', 'srgb', 0],
  ['testcard', 'bc1', 'srgb', 0],
  ['testcard', 'bc1', 'linear', 8],
  ['testcard', 'bc5', 'linear', 0],
  ['crop', 'bc5', 'linear', 16],
  ['crop', 'bc1', 'linear', 0],
  ['crop', 'bc7', 'linear', 4],
];

test("chosen files: the tool's bytes, decoded by the GPU as the tool decodes them", async (t) => {
  diagnostic = (message) => t.diagnostic(message);
  let shown = null;
  for (const [name, format, colourSpace, solidThreshold] of CASES) {
    const image = name === 'testcard' ? testCard : crop;
    let result;
    if (shown !== image) {
      result = await nextResult(() => page.setInputFiles('#files', image));
      shown = image;
    }
    result = await choose({ format, colourSpace, solidThreshold });
    const { width, height, rgba } = readPng(image);
    assert.deepEqual([result.name, result.width, result.height], [path.basename(image), width, height]);
    assert.deepEqual([result.format, result.colourSpace, result.solidThreshold], [format, colourSpace, solidThreshold]);
    assert.equal(result.where.startsWith('the pool of'), width * height > 1 << 18, result.where);
    const gpuFormat = { bc1: ['COMPRESSED_RGB_S3TC_DXT1_EXT', 'COMPRESSED_SRGB_S3TC_DXT1_EXT'],
                        bc5: ['COMPRESSED_RED_GREEN_RGTC2_EXT'],
                        bc7: ['COMPRESSED_RGBA_BPTC_UNORM_EXT', 'COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT'] }[format][colourSpace === 'srgb' ? 1 : 0];
    assert.equal(result.shownFormat, gpuFormat);
    checkAgainstTool(result, image, rgba);
  }
  assert.deepEqual(pageErrors, []);
});

test('a JPEG dropped on the page: the tool\'s bytes for the texels the browser decoded', async (t) => {
  diagnostic = (message) => t.diagnostic(message);
  // A JPEG the browser makes itself, dropped on the page as a person would.
  const result = await nextResult(() => page.evaluate(async () => {
    const canvas = new OffscreenCanvas(250, 130);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, 250, 130);
    gradient.addColorStop(0, '#d2452c');
    gradient.addColorStop(1, '#2c6ad2');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 250, 130);
    context.fillStyle = '#f4f1e8';
    context.font = 'bold 48px sans-serif';
    context.fillText('bcforge', 20, 82);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], 'photo.jpg', { type: 'image/jpeg' }));
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }));
  assert.deepEqual([result.name, result.width, result.height], ['photo.jpg', 250, 130]);
  const decoded = path.join(scratch, 'photo_as_decoded.png');
  writePng(decoded, { width: 250, height: 130, rgba: result.source });
  checkAgainstTool(result, decoded, result.source);
  assert.equal((await page.$$('#images li')).length, 3);
});

test('a file that is no PNG or JPEG is refused with a message, and the others stay usable', async () => {
  await page.setInputFiles('#files', { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('not an image\n') });
  await page.waitForFunction(() => document.body.dataset.state === 'error');
  assert.match(await page.textContent('#status'), /notes\.png: not a PNG or JPEG file/);
  assert.match(await page.textContent('#images li:last-child .meta'), /not a PNG or JPEG file/);
  assert.equal(await page.isVisible('#empty'), true);
  const result = await nextResult(() => page.click('#images li:first-child button'));
  assert.equal(result.name, 'testcard.png');
  assert.equal(await page.isVisible('#empty'), false);
});

test('the Web Worker pool gives the bytes of one call', async () => {
  const mismatches = await page.evaluate(async () => {
    const { createEncoder, createPool } = await import('bcforge');
    const encoder = await createEncoder();
    const pool = await createPool({ size: 3 });
    const wrong = [];
    try {
      if (pool.size !== 3) wrong.push(`a pool of ${pool.size} workers`);
      // Seeded texels of four kinds a block (noise, flat, near-flat, gradient), sizes whose
      // block rows split into uneven bands, with partial edge blocks.
      let seed = 0x2545f491;
      const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24;
      for (const [width, height] of [[1030, 1030], [517, 2049], [2045, 258]]) {
        const rgba = new Uint8Array(width * height * 4);
        for (let i = 0; i < rgba.length; ++i) {
          const x = (i >> 2) % width, y = Math.floor((i >> 2) / width);
          const kind = ((x >> 2) + 3 * (y >> 2)) % 4;
          rgba[i] = kind === 0 ? next() : kind === 1 ? 77 : kind === 2 ? 120 + (next() & 1) : (x * 5 + y * 3 + (i & 3) * 60) & 255;
        }
        for (const format of ['bc1', 'bc5', 'bc7']) {
          for (const options of [{}, { pad: true, solidThreshold: 4 }]) {
            const one = encoder.encode(format, rgba, width, height, options);
            const pooled = await pool.encode(format, rgba, width, height, options);
            if (one.length !== pooled.length || one.some((b, i) => b !== pooled[i]))
              wrong.push(`${format} ${width}x${height} ${JSON.stringify(options)}`);
          }
        }
      }
    } finally {
      await pool.close();
    }
    return wrong;
  });
  assert.deepEqual(mismatches, []);
});

// [image, format, colour space, solid threshold, file settings, the tool's options for them]; the
// test card's file is made by a worker of the pool, the crop's on the page's thread.
const FILES = [
  ['testcard', 'bc7', 'srgb', 0, { mipmaps: 'full', container: 'ktx2', zstd: 9 }, ['--mipmaps', '--container', 'ktx2', '--zstd', '9']],
  ['crop', 'bc1', 'linear', 8, { mipmaps: 'full', mipFilter: 'box', container: 'dds' }, ['--mipmaps', '--mip-filter', 'box']],
  ['crop', 'bc7', 'linear', 0, { mipmaps: '1', container: 'ktx2', zstd: 0 }, ['--container', 'ktx2']],
  ['testcard', 'bc5', 'linear', 0, { mipmaps: 'full', mipFilter: 'kaiser', container: 'dds' }, ['--mipmaps']],
];

test("downloaded files are the tool's files, byte for byte", async (t) => {
  for (const [name, format, colourSpace, solidThreshold, file, toolOptions] of FILES) {
    const image = name === 'testcard' ? testCard : crop;
    const index = name === 'testcard' ? 1 : 2;  // the list: testcard.png, crop.png, photo.jpg, notes.png
    await nextResult(() => page.click(`#images li:nth-child(${index}) button`));
    await choose({ format, colourSpace, solidThreshold });
    await page.selectOption('#mipmaps', file.mipmaps);
    if (file.mipFilter) await page.selectOption('#mip-filter', file.mipFilter);
    await page.check(`input[name="container"][value="${file.container}"]`);
    if (file.zstd !== undefined) {
      await page.fill('#zstd', String(file.zstd));
      await page.press('#zstd', 'Tab');
    }
    assert.equal(await page.textContent('#download'), `Download .${file.container}`);
    const [downloaded] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), page.click('#download')]);
    assert.equal(downloaded.suggestedFilename(), `${path.basename(image, '.png')}.${file.container}`);
    const got = readFileSync(await downloaded.path());
    const want = path.join(scratch, `download_${name}_${format}.${file.container}`);
    runTool('compress', image, '-f', format, `--${colourSpace}`, '--solid-threshold', String(solidThreshold),
            ...toolOptions, '-o', want, '-q');
    const what = `${name} ${format} ${colourSpace} ${toolOptions.join(' ')}`;
    assert.ok(got.equals(readFileSync(want)), `${what}: the downloaded file (${got.length} bytes) is not the tool's`);
    t.diagnostic(`${what}: ${got.length} bytes, the tool's`);
    await page.waitForFunction(() => !document.getElementById('download').disabled);
  }
  assert.match(await page.textContent('#status'), /testcard\.dds: .*BC5, full mipmap chain/);
  assert.deepEqual(pageErrors, []);
});

test('negative control: blocks with flipped bits fail the comparison with the tool', async (t) => {
  const { width, height } = readPng(testCard);
  // An endpoint's top bit in every 7th block: BC1 color0's red, BC4's (BC5's) first red
  // endpoint, BC7 mode 6's first red endpoint (bits 7 to 13).
  const FLIPS = { bc1: [1, 0x80], bc5: [0, 0x80], bc7: [1, 0x20] };
  for (const format of ['bc1', 'bc5', 'bc7']) {
    const reference = toolReference(testCard, format, 'linear', 0);
    const wrong = reference.blocks.slice();
    const bytes = blockBytesOf(format);
    const [at, bit] = FLIPS[format];
    for (let offset = 0; offset < wrong.length; offset += 7 * bytes) wrong[offset + at] ^= bit;
    const decoded = bytesOf(await page.evaluate(async ({ format, blocks, width, height }) => {
      const b64 = globalThis.testBase64;
      const { Gpu } = await import('./gpu.js');
      const { formatOf } = await import('./formats.js');
      const raw = Uint8Array.from(atob(blocks), (c) => c.charCodeAt(0));
      return b64(new Gpu().decode(formatOf(format), 'linear', raw, width, height));
    }, { format, blocks: Buffer.from(wrong).toString('base64'), width, height }));
    assert.throws(() => assertDecodedMatches(format, wrong, width, height, decoded, reference.decoded, `${format} flipped`),
                  /differ from the tool's decoder/);
    const { count, worst, first } = compareDecoded(format, wrong, width, height, decoded, reference.decoded);
    assert.ok(count > 1000 && worst >= 16, `${format}: only ${count} values off, by at most ${worst}`);
    t.diagnostic(`${format} flipped: ${count} values off (worst by ${worst}), e.g. ${first[0]}`);
  }
});
