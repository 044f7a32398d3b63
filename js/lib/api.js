// The package's functions over one platform (platform-node.js, platform-browser.js): the entry
// points node.js and index.js are this, bound to theirs.
import { compileModule, instantiate } from './module.js';
import { Pool } from './pool.js';

function checkOptions(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('bcforge: options must be an object');
  return options;
}

export function api(platform) {
  let bundled;  // the package's own module, compiled on first use (again after a failure)
  const compile = (source) => {
    if (source !== undefined) return compileModule(platform, source);
    bundled ??= platform.compileUrl(platform.defaultModuleUrl).catch((error) => {
      bundled = undefined;
      throw error;
    });
    return bundled;
  };

  /** An encoder of its own: one instance of the module, synchronous calls on this thread. */
  async function createEncoder(options = {}) {
    return instantiate(await compile(checkOptions(options).wasm));
  }

  async function createPool(options = {}) {
    const { size = platform.defaultPoolSize(), wasm } = checkOptions(options);
    if (!Number.isInteger(size) || size < 1)
      throw new RangeError(`bcforge: a pool needs a whole number of workers, not ${String(size)}`);
    return new Pool(platform.startWorker, await compile(wasm), size);
  }

  let shared;  // the encoder behind the plain functions
  async function encode(format, pixels, width, height, options) {
    shared ??= createEncoder().catch((error) => {
      shared = undefined;
      throw error;
    });
    return (await shared).encode(format, pixels, width, height, options);
  }

  return {
    encode,
    encodeBC1: (pixels, width, height, options) => encode('bc1', pixels, width, height, options),
    encodeBC5: (pixels, width, height, options) => encode('bc5', pixels, width, height, options),
    encodeBC7: (pixels, width, height, options) => encode('bc7', pixels, width, height, options),
    createEncoder,
    createPool,
  };
}
