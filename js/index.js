// bcforge: GPU block compression (BC1, BC5, BC7 mode 6) in WebAssembly, the same bytes as the
// native library. Each group of functions lives in its own module of lib/; this file is the
// package's face.
import { compileModule, instantiate } from './lib/module.js';

export { createPool } from './lib/pool.js';

/** An encoder of its own: one instance of the module, synchronous calls on this thread. */
export async function createEncoder(options = {}) {
  if (options === null || typeof options !== 'object') throw new TypeError('bcforge: options must be an object');
  return instantiate(await compileModule(options.wasm));
}

let shared;  // the encoder behind the plain functions, made on first use

function sharedEncoder() {
  shared ??= createEncoder().catch((error) => {
    shared = undefined;
    throw error;
  });
  return shared;
}

export async function encode(format, pixels, width, height, options) {
  return (await sharedEncoder()).encode(format, pixels, width, height, options);
}

export async function encodeBC1(pixels, width, height, options) { return encode('bc1', pixels, width, height, options); }
export async function encodeBC5(pixels, width, height, options) { return encode('bc5', pixels, width, height, options); }
export async function encodeBC7(pixels, width, height, options) { return encode('bc7', pixels, width, height, options); }
