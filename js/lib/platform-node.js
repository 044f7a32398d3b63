// Node.js: the modules are read from the package's folder, workers are worker_threads. What the
// shared code (api.js) asks of a platform: defaultModuleUrl, defaultTextureModuleUrl,
// compileUrl, defaultPoolSize, startWorker.
import { readFile } from 'node:fs/promises';
import { availableParallelism, cpus } from 'node:os';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

export const defaultModuleUrl = new URL('../bcforge.wasm', import.meta.url);
export const defaultTextureModuleUrl = new URL('../bcforge-texture.wasm', import.meta.url);

/** A file: URL or path is read from disk, any other URL fetched. */
export async function compileUrl(source) {
  const url = source instanceof URL ? source : /^[a-z][a-z0-9+.-]+:/i.test(source) ? new URL(source) : null;
  if (url && url.protocol !== 'file:') {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`bcforge: cannot fetch ${url}: ${response.status} ${response.statusText}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
  return WebAssembly.compile(await readFile(url ? fileURLToPath(url) : source));
}

export function defaultPoolSize() {
  return typeof availableParallelism === 'function' ? availableParallelism() : cpus().length;
}

/**
 * A worker running worker-node.js. Idle workers do not keep the process alive (an unclosed pool
 * never holds up the program's exit); busy ones do, until their results are in.
 */
export function startWorker() {
  const worker = new Worker(new URL('./worker-node.js', import.meta.url));
  worker.unref();
  return {
    post(message, transfer) { worker.postMessage(message, transfer); },
    onMessage(handler) { worker.on('message', handler); },
    onError(handler) { worker.on('error', handler); },
    busy(yes) { if (yes) worker.ref(); else worker.unref(); },
    terminate() { return worker.terminate().then(() => undefined); },
  };
}

