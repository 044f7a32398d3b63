#!/usr/bin/env node
// The WebAssembly build's speed under Node beside the native library's on the same machine and
// the same texels: each format's corpus images (as the native benchmark's single-thread rows:
// colour for BC1 and BC7, normal maps for BC5, alpha images for BC7) encoded on one thread by
//   - bcforge_level_rates natively at SSE4.1 (and AVX2 where the processor has it) and scalar,
//   - the same program built with emscripten under Node at SIMD128 and scalar,
//   - the npm package's Encoder (what a caller gets: the copies in and out included).
// Runs are interleaved round by round (the machine may be shared) and the median of the rounds
// is quoted. Every row must give the same bytes (one hash per format and content), or the run
// fails. Writes a markdown table and JSON (default bench/results-node.{md,json}).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const usage = `usage: node bench/node_bench.mjs [--quick] [--rounds N] [--min-time S] [--corpus DIR]
       [--wasm-build DIR] [--native-build DIR] [--json PATH]
  --quick             the first image of each content, one round, short runs (a check that all runs)
  --rounds N          interleaved rounds, the median quoted (default 7)
  --min-time S        seconds each run encodes for at least (default 0.5)
  --corpus DIR        a MANIFEST.md and its PNG files (default ../shared/corpus)
  --wasm-build DIR    the wasm preset's tree (default build/wasm)
  --native-build DIR  a native tree with bcforge_level_rates (default build/bench; bench/run makes
                      it); without one the native rows are left out
  --json PATH         where the JSON goes (default bench/results-node.json); the table beside it as .md`;

const options = { quick: false, rounds: 7, minTime: 0.5, corpus: path.join(root, '..', 'shared', 'corpus'),
                  wasmBuild: path.join(root, 'build', 'wasm'), nativeBuild: path.join(root, 'build', 'bench'),
                  json: path.join(root, 'bench', 'results-node.json') };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  const value = () => { if (i + 1 >= args.length) fail(`${args[i]} needs a value`); return args[++i]; };
  switch (args[i]) {
    case '--quick': options.quick = true; break;
    case '--rounds': options.rounds = Number(value()); break;
    case '--min-time': options.minTime = Number(value()); break;
    case '--corpus': options.corpus = value(); break;
    case '--wasm-build': options.wasmBuild = value(); break;
    case '--native-build': options.nativeBuild = value(); break;
    case '--json': options.json = value(); break;
    case '-h': case '--help': console.log(usage); process.exit(0);
    default: fail(`unknown argument ${args[i]}`);
  }
}
if (!(Number.isInteger(options.rounds) && options.rounds > 0) || !(options.minTime > 0)) fail('bad --rounds or --min-time');
if (options.quick) Object.assign(options, { rounds: 1, minTime: 0.05 });

function fail(message) {
  console.error(`node_bench: ${message}\n${usage}`);
  process.exit(2);
}

// ---- the images --------------------------------------------------------------------------
const require = createRequire(import.meta.url);
const { PNG } = require(path.join(root, 'build', 'tools', 'npm', 'node_modules', 'pngjs'));

function corpus() {
  const manifest = readFileSync(path.join(options.corpus, 'MANIFEST.md'), 'utf8');
  const images = [];
  for (const line of manifest.split('\n')) {
    const cells = line.split('|').map((c) => c.trim());
    if (cells.length < 3 || !cells[1].endsWith('.png')) continue;
    const png = PNG.sync.read(readFileSync(path.join(options.corpus, cells[1])));  // always RGBA
    images.push({ file: cells[1], kind: cells[2], width: png.width, height: png.height, rgba: new Uint8Array(png.data) });
  }
  return images;
}

const rgbOf = (rgba) => {
  const rgb = new Uint8Array(rgba.length / 4 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) { rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2]; }
  return rgb;
};

const all = corpus();
const contents = [
  { format: 'bc1', label: 'corpus colour', kind: 'colour' },
  { format: 'bc5', label: 'corpus normal', kind: 'normal' },
  { format: 'bc7', label: 'corpus colour', kind: 'colour' },
  { format: 'bc7', label: 'corpus alpha', kind: 'alpha' },
].map((c) => {
  let images = all.filter((img) => img.kind === c.kind);
  if (options.quick) images = images.slice(0, 1);
  return { ...c, images: images.map((img) => ({ ...img, texels: c.format === 'bc7' ? img.rgba : rgbOf(img.rgba) })) };
}).filter((c) => c.images.length > 0);
if (contents.length === 0) fail(`no corpus images in ${options.corpus}`);

const scratch = mkdtempSync(path.join(tmpdir(), 'bcforge-node-bench-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
for (const [n, content] of contents.entries()) {
  content.files = content.images.map((img, i) => {
    const file = path.join(scratch, `${n}_${i}.raw`);
    const header = Buffer.alloc(8);
    header.writeUInt32LE(img.width, 0);
    header.writeUInt32LE(img.height, 4);
    writeFileSync(file, Buffer.concat([header, img.texels]));
    return file;
  });
  content.texels = content.images.reduce((sum, img) => sum + img.width * img.height, 0);
}

// ---- the encoders ------------------------------------------------------------------------
const timer = (program, level, name) => ({
  name,
  run(content) {
    const out = execFileSync(program[0], [...program.slice(1), content.format, level, String(options.minTime), ...content.files],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
    const result = JSON.parse(out);
    return { seconds: result.seconds_per_pass, hash: result.hash };
  },
});

const rows = [];
const native = path.join(options.nativeBuild, 'bin', 'bcforge_level_rates');
if (existsSync(native)) {
  const has = (level) => { try { execFileSync(native, ['bc1', level, '0', path.join(scratch, '0_0.raw')], { stdio: 'ignore' }); return true; } catch { return false; } };
  rows.push(timer([native], 'sse41', 'native SSE4.1'));
  if (has('avx2')) rows.push(timer([native], 'avx2', 'native AVX2'));
  rows.push(timer([native], 'scalar', 'native scalar'));
} else {
  console.error(`node_bench: no ${native}: the native rows are left out (bench/run builds it)`);
}
const wasmTimer = [process.execPath, path.join(options.wasmBuild, 'bin', 'bcforge_level_rates.js')];
rows.push(timer(wasmTimer, 'simd128', 'WebAssembly SIMD128'));
rows.push(timer(wasmTimer, 'scalar', 'WebAssembly scalar'));

const bcforge = await import(pathToFileURL(path.join(options.wasmBuild, 'npm', 'package', 'node.js')).href);
const encoder = await bcforge.createEncoder();
rows.push({
  name: 'npm package (SIMD128)',
  run(content) {
    const pass = () => content.images.map((img) => encoder.encode(content.format, img.texels, img.width, img.height));
    let blocks = pass();
    const start = process.hrtime.bigint();
    let passes = 0, seconds = 0;
    do {
      blocks = pass();
      ++passes;
      seconds = Number(process.hrtime.bigint() - start) / 1e9;
    } while (seconds < options.minTime);
    let h = 0xcbf29ce484222325n;  // FNV-1a over every image's blocks, as bcforge_level_rates
    for (const b of blocks) for (const x of b) h = BigInt.asUintN(64, (h ^ BigInt(x)) * 0x100000001b3n);
    return { seconds: seconds / passes, hash: h.toString(16).padStart(16, '0') };
  },
});

// ---- interleaved rounds --------------------------------------------------------------------
const results = new Map();  // "row|content" -> seconds per round
for (let round = 0; round < options.rounds; ++round) {
  for (const [n, content] of contents.entries()) {
    for (const row of rows) {
      const { seconds, hash } = row.run(content);
      const key = `${row.name}|${n}`;
      if (!results.has(key)) results.set(key, []);
      results.get(key).push(seconds);
      content.hash ??= hash;
      if (hash !== content.hash) {
        console.error(`node_bench: ${row.name} gives other bytes for ${content.format} ${content.label} (${hash}, not ${content.hash})`);
        process.exit(1);
      }
    }
  }
  console.error(`node_bench: round ${round + 1} of ${options.rounds}`);
}

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const table = [];
for (const [n, content] of contents.entries()) {
  const rate = (name) => results.has(`${name}|${n}`) ? content.texels / median(results.get(`${name}|${n}`)) / 1e6 : undefined;
  const sse41 = rate('native SSE4.1'), scalar = rate('WebAssembly scalar');
  for (const row of rows) {
    const mpix = rate(row.name);
    table.push({ format: content.format.toUpperCase(), encoder: row.name, content: content.label,
                 images: content.images.length, texels: content.texels, mpix_per_second: Number(mpix.toPrecision(4)),
                 vs_native_sse41: sse41 ? Number((mpix / sse41).toFixed(2)) : null,
                 vs_wasm_scalar: Number((mpix / scalar).toFixed(2)), rounds: results.get(`${row.name}|${n}`).length });
  }
}

const cpu = cpus()[0]?.model ?? 'unknown processor';
const fmt = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2));
const lines = [
  `Node ${process.version} (V8 ${process.versions.v8}), ${cpu}, one thread; median of ${options.rounds} interleaved round(s), ` +
  `each run at least ${options.minTime} s.`,
  '',
  '| format | encoder | content | MPix/s | vs native SSE4.1 | vs WebAssembly scalar |',
  '|---|---|---|---:|---:|---:|',
  ...table.map((r) => `| ${r.format} | ${r.encoder} | ${r.content} | ${fmt(r.mpix_per_second)} | ` +
                      `${r.vs_native_sse41 === null ? '-' : r.vs_native_sse41.toFixed(2) + 'x'} | ${r.vs_wasm_scalar.toFixed(2)}x |`),
];
const markdown = options.json.replace(/\.json$/, '') + '.md';
writeFileSync(options.json, JSON.stringify({ node: process.version, v8: process.versions.v8, cpu, rounds: options.rounds,
                                              min_time: options.minTime, rows: table }, null, 2) + '\n');
writeFileSync(markdown, lines.join('\n') + '\n');
console.log(lines.join('\n'));
console.error(`node_bench: wrote ${markdown} and ${options.json}`);
