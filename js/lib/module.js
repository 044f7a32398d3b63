// Compiling bcforge.wasm and instantiating it. The package's own module comes from where the
// platform keeps it (a file beside the package in Node, a fetch in browsers), unless the caller
// hands over the module itself, its bytes or its address.
import { Encoder, IMPORTS } from './encoder.js';

/**
 * @param {{compileUrl(url: URL | string): Promise<WebAssembly.Module>}} platform
 * @param {WebAssembly.Module | BufferSource | URL | string} source
 * @returns {Promise<WebAssembly.Module>}
 */
export function compileModule(platform, source) {
  if (source instanceof WebAssembly.Module) return Promise.resolve(source);
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return WebAssembly.compile(source);
  if (source instanceof URL || typeof source === 'string') return platform.compileUrl(source);
  return Promise.reject(new TypeError('bcforge: wasm must be a WebAssembly.Module, its bytes, or a URL'));
}

/** @returns {Promise<Encoder>} */
export async function instantiate(module) {
  return new Encoder(await WebAssembly.instantiate(module, IMPORTS));
}
