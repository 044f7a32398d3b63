// Compiling bcforge.wasm (once per source) and instantiating it. Where the module comes from is
// the platform's business (#platform: a file beside this package in Node, a fetch in browsers),
// unless the caller hands over the module itself, its bytes or its address.
import { compileUrl, defaultModuleUrl } from '#platform';
import { Encoder, IMPORTS } from './encoder.js';

let bundled;  // the package's own module, compiled on first use

/**
 * @param {WebAssembly.Module | BufferSource | URL | string | undefined} source
 * @returns {Promise<WebAssembly.Module>}
 */
export function compileModule(source) {
  if (source === undefined) {
    bundled ??= compileUrl(defaultModuleUrl).catch((error) => {
      bundled = undefined;  // a later call tries again
      throw error;
    });
    return bundled;
  }
  if (source instanceof WebAssembly.Module) return Promise.resolve(source);
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return WebAssembly.compile(source);
  if (source instanceof URL || typeof source === 'string') return compileUrl(source);
  return Promise.reject(new TypeError('bcforge: wasm must be a WebAssembly.Module, its bytes, or a URL'));
}

/** @returns {Promise<Encoder>} */
export async function instantiate(module) {
  return new Encoder(await WebAssembly.instantiate(module, IMPORTS));
}
