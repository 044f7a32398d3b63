// The page's static server: files under its folder with their types, a folder's index.html,
// and nothing else (no path out of the folder however it is spelled, no symbolic link out of
// it, no listings, no other methods).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { serveFolder } from '../serve.mjs';

let scratch, server;
before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), 'bcforge-serve-'));
  const root = path.join(scratch, 'site');
  mkdirSync(path.join(root, 'lib'), { recursive: true });
  writeFileSync(path.join(root, 'index.html'), '<!doctype html>');
  writeFileSync(path.join(root, 'lib', 'module.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  writeFileSync(path.join(root, 'lib', 'app.js'), 'export {};');
  writeFileSync(path.join(scratch, 'secret.txt'), 'outside');
  symlinkSync(path.join(scratch, 'secret.txt'), path.join(root, 'link.txt'));
  server = await serveFolder(root);
});
after(() => {
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function request(target, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.address().port, path: target, method }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('files of the folder come with their types, a folder with its index.html', async () => {
  const cases = [
    ['/', 200, 'text/html; charset=utf-8', '<!doctype html>'],
    ['/index.html', 200, 'text/html; charset=utf-8', '<!doctype html>'],
    ['/lib/app.js', 200, 'text/javascript; charset=utf-8', 'export {};'],
    ['/lib/module.wasm', 200, 'application/wasm', '\0asm'],
    ['/lib/app.js?v=1', 200, 'text/javascript; charset=utf-8', 'export {};'],
  ];
  for (const [target, status, type, body] of cases) {
    const r = await request(target);
    assert.deepEqual([r.status, r.type, r.body.toString('latin1')], [status, type, body], target);
  }
  const head = await request('/lib/app.js', 'HEAD');
  assert.deepEqual([head.status, head.body.length], [200, 0]);
});

test('nothing outside the folder, no listings, no other methods', async () => {
  const refused = [
    ['/../secret.txt', 404], ['/%2e%2e/secret.txt', 404], ['/lib/..%2f..%2fsecret.txt', 404],
    ['/link.txt', 404], ['/lib/', 404], ['/missing.js', 404], ['/bad%00name', 404], ['/%E0%A4%A', 404],
  ];
  for (const [target, status] of refused) {
    const r = await request(target);
    assert.equal(r.status, status, target);
    assert.doesNotMatch(r.body.toString(), /outside/, target);
  }
  for (const method of ['POST', 'PUT', 'DELETE']) assert.equal((await request('/', method)).status, 405, method);
});
