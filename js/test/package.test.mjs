// The package as users get it: npm pack's tarball (BCFORGE_TARBALL) holds the sources, types
// and the module and nothing else (no native binaries, no install scripts); installed from the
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

test('the tarball holds the sources, the types and the module only', () => {
  const files = execFileSync('tar', ['tzf', tarball], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(files, [
    'package/LICENSE', 'package/README.md', 'package/bcforge.wasm', 'package/index.cjs', 'package/index.d.cts',
    'package/index.d.ts', 'package/index.js', 'package/lib/api.js', 'package/lib/encoder.js', 'package/lib/module.js',
    'package/lib/platform-browser.js', 'package/lib/platform-node.js', 'package/lib/pool.js', 'package/lib/serve.js',
    'package/lib/texels.js', 'package/lib/worker-browser.js', 'package/lib/worker-node.js', 'package/node.js',
    'package/package.json',
  ]);
  const manifest = JSON.parse(readFileSync(path.join(scratch, 'node_modules/bcforge/package.json'), 'utf8'));
  assert.equal(manifest.scripts, undefined, 'no install (or any) scripts');
  assert.equal(manifest.dependencies, undefined, 'no dependencies');
  assert.equal(manifest.type, 'module');
});

// Four blocks of a ramp, BC7, and the bytes the native library writes for them.
const NATIVE_BC7 = '40007c303fdc15fa21643f32fd16db6e4031a2cc483fd8935e027a35ac58df8a' +
                   '4035a44d895fe89b5e027a35ac58df8a40bae05ed827fc8cedbd62df24f04602';
const CALLER = `
  const width = 8, height = 8, rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < rgba.length; ++i) rgba[i] = (i * 7) & 255;
  const hex = (b) => Buffer.from(b).toString('hex');`;

test('an ES module imports it', () => {
  const out = run('esm.mjs', `import { encodeBC7, createEncoder, createPool } from 'bcforge';
    ${CALLER}
    const plain = hex(await encodeBC7(rgba, width, height));
    const encoder = await createEncoder();
    const pool = await createPool({ size: 2 });
    const pooled = hex(await pool.encodeBC7(rgba, width, height));
    await pool.close();
    console.log(plain === hex(encoder.encodeBC7(rgba, width, height)) && plain === pooled ? plain : 'differ');`);
  assert.equal(out, NATIVE_BC7);
  assert.equal(out, run('cjs.cjs', `const { encodeBC7 } = require('bcforge');
    ${CALLER}
    encodeBC7(rgba, width, height).then((b) => console.log(hex(b)));`));
});

test('its types check a TypeScript caller and refuse a wrong one', (t) => {
  if (!tsc || !existsSync(tsc)) return t.skip(`no TypeScript compiler at ${tsc} (scripts/install-npm-tools.sh)`);
  const check = (files) => spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext',
                                                        '--moduleResolution', 'nodenext', '--target', 'es2022',
                                                        '--lib', 'es2022,dom', ...files],
                                     { cwd: scratch, encoding: 'utf8' });
  writeFileSync(path.join(scratch, 'good.mts'), `import { encodeBC1, encode, createEncoder, createPool,
      type EncodeOptions, type Format, type Pool } from 'bcforge';
    const options: EncodeOptions = { solidThreshold: 4, pad: true };
    const format: Format = 'bc5';
    const a: Uint8Array = await encodeBC1(new Uint8Array(48), 4, 4, options);
    const b: Uint8Array = await encode(format, { data: new Uint8ClampedArray(64), width: 4, height: 4 });
    const encoder = await createEncoder({ wasm: new URL('file:///bcforge.wasm') });
    const c: Uint8Array = encoder.encodeBC7(new Uint8ClampedArray(64), 4, 4);
    const pool: Pool = await createPool({ size: 2 });
    const d: Promise<Uint8Array> = pool.encodeBC5(new Uint8Array(48), 4, 4);
    await pool.close();
    console.log(a, b, c, d);`);
  writeFileSync(path.join(scratch, 'good.cts'), `import bcforge = require('bcforge');
    bcforge.encodeBC7(new Uint8Array(64), 4, 4).then((blocks: Uint8Array) => console.log(blocks));`);
  const good = check(['good.mts', 'good.cts']);
  assert.equal(good.status, 0, good.stdout + good.stderr);
  writeFileSync(path.join(scratch, 'bad.mts'), `import { encodeBC1, createPool } from 'bcforge';
    await encodeBC1('pixels', 4, 4);
    await encodeBC1(new Uint8Array(48), 4, 4, { solidThreshold: '4' });
    const pool = await createPool({ workers: 2 });`);
  const bad = check(['bad.mts']);
  assert.notEqual(bad.status, 0, 'a wrong caller compiled');
  for (const line of ['bad.mts(2,', 'bad.mts(3,', 'bad.mts(4,']) assert.ok(bad.stdout.includes(line), bad.stdout);
});
