// Browsers (and any other host with fetch and Web Workers): the module is fetched from beside
// this package, workers are module Web Workers. Bundlers follow both new URL(..., import.meta.url)
// forms and copy the files.
export const defaultModuleUrl = new URL('../bcforge.wasm', import.meta.url);
export const defaultTextureModuleUrl = new URL('../bcforge-texture.wasm', import.meta.url);

export async function compileUrl(source) {
  const response = await fetch(source);
  if (!response.ok) throw new Error(`bcforge: cannot fetch ${source}: ${response.status} ${response.statusText}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

export function defaultPoolSize() {
  return globalThis.navigator?.hardwareConcurrency || 4;
}

export function startWorker() {
  const worker = new Worker(new URL('./worker-browser.js', import.meta.url), { type: 'module' });
  return {
    post(message, transfer) { worker.postMessage(message, transfer); },
    onMessage(handler) { worker.addEventListener('message', (event) => handler(event.data)); },
    onError(handler) {
      worker.addEventListener('error', (event) => handler(event.error ?? new Error(event.message || 'bcforge: a worker failed')));
      worker.addEventListener('messageerror', () => handler(new Error('bcforge: a worker message could not be read')));
    },
    busy() {},
    terminate() { worker.terminate(); return Promise.resolve(); },
  };
}

