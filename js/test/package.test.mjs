// The package as users get it: npm pack's tarball (BCFORGE_TARBALL) holds the sources, types
// and the two modules and nothing else (no native binaries, no install scripts); installed from the
// file, offline, into a scratch project, it works from an ES module and from CommonJS, and its
// types check a TypeScript caller (and refuse a wrong one).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const tarball = process.env.BCFORGE_TARBALL;
const npm = process.env.BCFORGE_NPM || 'npm';
const tsc = process.env.BCFORGE_TSC;  // TypeScript's compiler (scripts/install-npm-tools.sh)

let scratch;
before(() => {
  assert.ok(tarball, 'BCFORGE_TARBALL names the packed tarball (ctest sets it)');
  scratch = mkdtempSync(path.join(tmpdir(), 'bcforge-npm-'));
  writeFileSync(path.join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, version: '0.0.0' }));
  execFileSync(npm, ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball],
               { cwd: scratch, stdio: ['ignore', 'inherit', 'inherit'] });
});
after(() => rmSync(scratch, { recursive: true, force: true }));

function run(file, source) {
  writeFileSync(path.join(scratch, file), source);
  const result = spawnSync(process.execPath, [file], { cwd: scratch, encoding: 'utf8' });
  assert.equal(result.status, 0, `${file}:\n${result.stdout}${result.stderr}`);
  return result.stdout.trim();
}

test('the tarball holds the sources, the types and the modules only', () => {
  const files = execFileSync('tar', ['tzf', tarball], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(files, [
    'package/LICENSE', 'package/README.md', 'package/bcforge-texture.wasm', 'package/bcforge.wasm',
    'package/index.cjs', 'package/index.d.cts', 'package/index.d.ts', 'package/index.js', 'package/lib/api.js',
    'package/lib/encoder.js', 'package/lib/module.js', 'package/lib/platform-browser.js',
    'package/lib/platform-node.js', 'package/lib/pool.js', 'package/lib/serve.js', 'package/lib/texels.js',
    'package/lib/texture.js', 'package/lib/worker-browser.js', 'package/lib/worker-node.js',
    'package/licenses/libjpeg-turbo-README.ijg', 'package/licenses/libjpeg-turbo.md', 'package/licenses/libpng',
    'package/licenses/zlib', 'package/licenses/zstd', 'package/node.js', 'package/package.json',
  ]);
  const manifest = JSON.parse(readFileSync(path.join(scratch, 'node_modules/bcforge/package.json'), 'utf8'));
  assert.equal(manifest.scripts, undefined, 'no install (or any) scripts');
  assert.equal(manifest.dependencies, undefined, 'no dependencies');
  assert.equal(manifest.type, 'module');
});

// Four blocks of a ramp, BC7, and the bytes the native library writes for them.
const NATIVE_BC7 = '40007c303fdc15fa21643f32fd16db6e4031a2cc483fd8935e027a35ac58df8a' +
                   '4035a44d895fe89b5e027a35ac58df8a40bae05ed827fc8cedbd62df24f04602';
// The same texels as a BC7 KTX2 file with its mipmaps, Zstandard level 3: the SHA-256 of what
// `bcforge compress ramp.png -f bc7 --mipmaps --container ktx2 --zstd 3` writes for them.
const NATIVE_KTX2 = 'd60c5ad3039ba10d152f1b6e58a60c443f5aca45812935b74c50f7d6b0363249';
const CALLER = `
  const width = 8, height = 8, rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < rgba.length; ++i) rgba[i] = (i * 7) & 255;
  const texture = { format: 'bc7', mipmaps: true, container: 'ktx2', zstd: 3 };
  const hex = (b) => Buffer.from(b).toString('hex');
  const sha256 = (b) => require('node:crypto').createHash('sha256').update(b).digest('hex');`;

test('an ES module imports it', () => {
  const out = run('esm.mjs', `import { createRequire } from 'node:module';
    import { encodeBC7, compressTexture, createEncoder, createTextureEncoder, createPool } from 'bcforge';
    const require = createRequire(import.meta.url);
    ${CALLER}
    const plain = hex(await encodeBC7(rgba, width, height));
    const encoder = await createEncoder();
    const pool = await createPool({ size: 2 });
    const pooled = hex(await pool.encodeBC7(rgba, width, height));
    const file = sha256(await compressTexture(rgba, width, height, texture));
    const pooledFile = sha256(await pool.compressTexture(rgba, width, height, texture));
    const ownFile = sha256((await createTextureEncoder()).compressTexture(rgba, width, height, texture));
    await pool.close();
    console.log(plain === hex(encoder.encodeBC7(rgba, width, height)) && plain === pooled ? plain : 'differ');
    console.log(file === pooledFile && file === ownFile ? file : 'differ');`);
  assert.equal(out, `${NATIVE_BC7}\n${NATIVE_KTX2}`);
  assert.equal(out, run('cjs.cjs', `const { encodeBC7, compressTexture } = require('bcforge');
    ${CALLER}
    (async () => {
      console.log(hex(await encodeBC7(rgba, width, height)));
      console.log(sha256(await compressTexture(rgba, width, height, texture)));
    })();`));
});

test('its types check a TypeScript caller and refuse a wrong one', (t) => {
  if (!tsc || !existsSync(tsc)) return t.skip(`no TypeScript compiler at ${tsc} (scripts/install-npm-tools.sh)`);
  const check = (files) => spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext',
                                                        '--moduleResolution', 'nodenext', '--target', 'es2022',
                                                        '--lib', 'es2022,dom', ...files],
                                     { cwd: scratch, encoding: 'utf8' });
  writeFileSync(path.join(scratch, 'good.mts'), `import { encodeBC1, encode, createEncoder, createPool,
      compressTexture, compressTextureFile, createTextureEncoder, type EncodeOptions, type Format, type Pool,
      type TextureOptions } from 'bcforge';
    const options: EncodeOptions = { solidThreshold: 4, pad: true };
    const format: Format = 'bc5';
    const a: Uint8Array = await encodeBC1(new Uint8Array(48), 4, 4, options);
    const b: Uint8Array = await encode(format, { data: new Uint8ClampedArray(64), width: 4, height: 4 });
    const encoder = await createEncoder({ wasm: new URL('file:///bcforge.wasm') });
    const c: Uint8Array = encoder.encodeBC7(new Uint8ClampedArray(64), 4, 4);
    const pool: Pool = await createPool({ size: 2, textureWasm: 'bcforge-texture.wasm' });
    const d: Promise<Uint8Array> = pool.encodeBC5(new Uint8Array(48), 4, 4);
    const texture: TextureOptions = { format: 'bc7', container: 'ktx2', mipmaps: true, zstd: 9, srgb: true };
    const e: Uint8Array = await compressTexture(new Uint8Array(48), 4, 4, texture);
    const f: Promise<Uint8Array> = pool.compressTexture({ data: new Uint8ClampedArray(64), width: 4, height: 4 },
                                                        { format: 'bc5', normal: true, mipLevels: 2, mipFilter: 'box' });
    const g: Uint8Array = (await createTextureEncoder()).compressTexture(new Uint8Array(64), 4, 4, { format: 'bc1' });
    const h: Uint8Array = await compressTextureFile(new ArrayBuffer(8), { format: 'bc7', alpha: false });
    await pool.close();
    console.log(a, b, c, d, e, f, g, h);`);
  writeFileSync(path.join(scratch, 'good.cts'), `import bcforge = require('bcforge');
    bcforge.encodeBC7(new Uint8Array(64), 4, 4).then((blocks: Uint8Array) => console.log(blocks));`);
  const good = check(['good.mts', 'good.cts']);
  assert.equal(good.status, 0, good.stdout + good.stderr);
  writeFileSync(path.join(scratch, 'bad.mts'), `import { encodeBC1, createPool, compressTexture } from 'bcforge';
    await encodeBC1('pixels', 4, 4);
    await encodeBC1(new Uint8Array(48), 4, 4, { solidThreshold: '4' });
    const pool = await createPool({ workers: 2 });
    await compressTexture(new Uint8Array(48), 4, 4, { container: 'ktx2' });
    await compressTexture(new Uint8Array(48), 4, 4, { format: 'bc7', container: 'png' });`);
  const bad = check(['bad.mts']);
  assert.notEqual(bad.status, 0, 'a wrong caller compiled');
  for (const line of ['bad.mts(2,', 'bad.mts(3,', 'bad.mts(4,', 'bad.mts(5,', 'bad.mts(6,'])
    assert.ok(bad.stdout.includes(line), bad.stdout);
});
