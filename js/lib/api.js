// The package's functions over one platform (platform-node.js, platform-browser.js): the entry
// points node.js and index.js are this, bound to theirs.
import { compileModule, instantiate } from './module.js';
import { Pool } from './pool.js';
import { instantiateTexture } from './texture.js';

function checkOptions(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('bcforge: options must be an object');
  return options;
}

export function api(platform) {
  // A package module compiled on first use (again after a failure); `source` given by the caller
  // instead is compiled for that call.
  const bundledModule = (url) => {
    let compiled;
    return (source) => {
      if (source !== undefined) return compileModule(platform, source);
      compiled ??= platform.compileUrl(url).catch((error) => {
        compiled = undefined;
        throw error;
      });
      return compiled;
    };
  };
  const compile = bundledModule(platform.defaultModuleUrl);
  const compileTexture = bundledModule(platform.defaultTextureModuleUrl);

  /** An encoder of its own: one instance of the module, synchronous calls on this thread. */
  async function createEncoder(options = {}) {
    return instantiate(await compile(checkOptions(options).wasm));
  }

  /** A texture encoder of its own: one instance of the texture module, synchronous calls. */
  async function createTextureEncoder(options = {}) {
    return instantiateTexture(await compileTexture(checkOptions(options).wasm));
  }

  async function createPool(options = {}) {
    const { size = platform.defaultPoolSize(), wasm, textureWasm } = checkOptions(options);
    if (!Number.isInteger(size) || size < 1)
      throw new RangeError(`bcforge: a pool needs a whole number of workers, not ${String(size)}`);
    // The texture module is compiled when the pool's first texture is asked for.
    let texture;
    const textureModule = () => (texture ??= compileTexture(textureWasm).catch((error) => {
      texture = undefined;
      throw error;
    }));
    return new Pool(platform.startWorker, await compile(wasm), size, textureModule);
  }

  // The encoders behind the plain functions, made on first use (again after a failure).
  const sharedOf = (create, usable = () => true) => {
    let shared;
    return async () => {
      if (shared && !usable(await shared.catch(() => null))) shared = undefined;
      shared ??= create().catch((error) => {
        shared = undefined;
        throw error;
      });
      return shared;
    };
  };
  const sharedEncoder = sharedOf(() => createEncoder());
  const sharedTextureEncoder = sharedOf(() => createTextureEncoder(), (encoder) => encoder && !encoder.broken);

  async function encode(format, pixels, width, height, options) {
    return (await sharedEncoder()).encode(format, pixels, width, height, options);
  }

  async function compressTexture(pixels, width, height, options) {
    return (await sharedTextureEncoder()).compressTexture(pixels, width, height, options);
  }

  async function compressTextureFile(file, options) {
    return (await sharedTextureEncoder()).compressTextureFile(file, options);
  }

  return {
    encode,
    encodeBC1: (pixels, width, height, options) => encode('bc1', pixels, width, height, options),
    encodeBC5: (pixels, width, height, options) => encode('bc5', pixels, width, height, options),
    encodeBC7: (pixels, width, height, options) => encode('bc7', pixels, width, height, options),
    compressTexture,
    compressTextureFile,
    createEncoder,
    createTextureEncoder,
    createPool,
  };
}
