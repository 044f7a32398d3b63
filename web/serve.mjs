#!/usr/bin/env node
// A static file server for the web page (or any folder), on this machine only by default:
//   node web/serve.mjs [FOLDER] [--port N] [--host ADDRESS]
// FOLDER defaults to build/wasm/web (cmake --build --preset wasm --target web makes it); the
// port to 8080 (0: any free one). Module scripts, module workers and the WebAssembly fetch need
// the page served over http: opened as a file, a browser refuses them.
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
  '.md': 'text/markdown; charset=utf-8',
};

/**
 * Serves the files under root (GET and HEAD only; nothing outside root, no directory
 * listings: a folder gives its index.html). Resolves to the listening http.Server.
 */
export async function serveFolder(root, { host = '127.0.0.1', port = 0 } = {}) {
  const base = await realpath(root);
  const server = http.createServer(async (request, response) => {
    const fail = (status, message) => {
      response.writeHead(status, { 'content-type': 'text/plain; charset=utf-8' });
      response.end(`${status} ${message}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let file;
    try {
      const { pathname } = new URL(request.url, 'http://localhost');
      file = path.join(base, decodeURIComponent(pathname));
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      file = await realpath(file);
    } catch {
      return fail(404, 'not found');
    }
    if (file !== base && !file.startsWith(base + path.sep)) return fail(404, 'not found');
    let info;
    try {
      info = await stat(file);
    } catch {
      return fail(404, 'not found');
    }
    if (!info.isFile()) return fail(404, 'not found');
    response.writeHead(200, {
      'content-type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
      'content-length': info.size,
      'cache-control': 'no-cache',
      'x-content-type-options': 'nosniff',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).on('error', () => response.destroy()).pipe(response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return server;
}

function usage(message) {
  if (message) console.error(`serve.mjs: ${message}`);
  console.error('usage: node web/serve.mjs [FOLDER] [--port N] [--host ADDRESS]');
  process.exit(2);
}

async function main(argv) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  let root = path.join(here, '..', 'build', 'wasm', 'web'), port = 8080, host = '127.0.0.1', given = false;
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '--port' || arg === '--host') {
      if (i + 1 >= argv.length) usage(`${arg} needs a value`);
      const value = argv[++i];
      if (arg === '--host') host = value;
      else if (!/^\d+$/.test(value) || Number(value) > 65535) usage(`--port takes 0 to 65535, not ${value}`);
      else port = Number(value);
    } else if (arg === '-h' || arg === '--help') {
      usage();
    } else if (arg.startsWith('-') || given) {
      usage(`unexpected ${arg}`);
    } else {
      root = arg;
      given = true;
    }
  }
  let server;
  try {
    if (!(await stat(root)).isDirectory()) usage(`${root} is not a folder`);
    server = await serveFolder(root, { host, port });
  } catch (error) {
    console.error(`serve.mjs: cannot serve ${root}: ${error.message}` +
                  (given ? '' : ' (cmake --build --preset wasm --target web builds the page)'));
    process.exit(1);
  }
  const { port: bound } = server.address();
  const shown = host.includes(':') ? `[${host}]` : host;
  console.log(`serving ${path.resolve(root)} at http://${shown}:${bound}/ (Ctrl+C stops)`);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) await main(process.argv.slice(2));
