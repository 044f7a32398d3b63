// Texture files: pixels (or a PNG, JPEG or TGA file) in, the bytes of a DDS or KTX2 file out,
// made by the tool's own pipeline in bcforge-texture.wasm (its image readers, mipmaps, colour
// space, normal maps, alpha coverage, Zstandard), so the file is the one the bcforge tool writes
// for the same texels (or file) and options. The options are checked here as the tool checks
// its flags, before anything is encoded.
import { describeCall, formatOf, isImageData, solidThresholdOf } from './texels.js';

// The module's numbering (js/wasm/texture.cpp).
const FORMAT_INDEX = Object.freeze({ bc1: 0, bc5: 1, bc7: 2 });
const CONTAINER_INDEX = Object.freeze({ dds: 0, ktx2: 1 });
const MIP_FILTER_INDEX = Object.freeze({ box: 0, kaiser: 1 });
const MAX_MIP_LEVELS = 32;
// The tool's one image-size limit (tools/codecs/image_limits.h): 2^28 texels, checked before the
// texels are.
const MAX_TEXELS = 2 ** 28;

function choice(name, value, table, fallback) {
  if (value === undefined) return table[fallback];
  const index = typeof value === 'string' ? table[value.toLowerCase()] : undefined;
  if (index === undefined)
    throw new TypeError(`bcforge: ${name} must be ${Object.keys(table).join(' or ')}, not ${String(value)}`);
  return index;
}

function flag(name, value) {
  if (value === undefined) return false;
  if (typeof value !== 'boolean') throw new TypeError(`bcforge: ${name} must be true or false`);
  return value;
}

function givenOptions(given, call) {
  if (given === null || typeof given !== 'object')
    throw new TypeError(`bcforge: ${call} needs options with a format (bc1, bc5 or bc7)`);
  if (given.format === undefined) throw new TypeError(`bcforge: ${call} needs a format (bc1, bc5 or bc7)`);
  return given;
}

// The options as the module takes them, but for `alpha` (the caller's, or undefined).
function settingsOf(given) {
  const { container, mipmaps, mipLevels, mipFilter, srgb, normal, alphaCoverage, zstd, alpha } = given;
  formatOf(given.format);
  const format = given.format.toLowerCase();
  const settings = {
    format: FORMAT_INDEX[format],
    container: choice('container', container, CONTAINER_INDEX, 'dds'),
    mipFilter: choice('mipFilter', mipFilter, MIP_FILTER_INDEX, 'kaiser'),
    srgb: flag('srgb', srgb),
    normal: flag('normal', normal),
    mipLevels: 1,
    alphaCoverage: -1,
    zstd: 0,
  };
  if (flag('mipmaps', mipmaps)) {
    if (mipLevels !== undefined)
      throw new TypeError('bcforge: mipmaps gives the full chain, mipLevels its first levels: give one of them');
    settings.mipLevels = 0;
  } else if (mipLevels !== undefined) {
    if (!Number.isInteger(mipLevels) || mipLevels < 1 || mipLevels > MAX_MIP_LEVELS)
      throw new RangeError(`bcforge: mipLevels must be a whole number from 1 to ${MAX_MIP_LEVELS}, not ${String(mipLevels)}`);
    settings.mipLevels = mipLevels;
  }
  if (settings.srgb && format === 'bc5')
    throw new TypeError('bcforge: BC5 has no sRGB form (its two channels are data, not colour): drop srgb');
  if (settings.normal && format !== 'bc5')
    throw new TypeError('bcforge: normal maps are stored as BC5: use format bc5');
  if (alphaCoverage !== undefined) {
    if (typeof alphaCoverage !== 'number' || !(alphaCoverage > 0 && alphaCoverage <= 1))
      throw new RangeError(`bcforge: alphaCoverage must be a number above 0 up to 1, not ${String(alphaCoverage)}`);
    if (format !== 'bc7' || settings.mipLevels === 1)
      throw new TypeError('bcforge: alphaCoverage needs format bc7 and mipmaps (mipmaps or mipLevels)');
    settings.alphaCoverage = alphaCoverage;
  }
  if (zstd !== undefined && zstd !== 0) {
    if (!Number.isInteger(zstd) || zstd < 1 || zstd > 22)
      throw new RangeError(`bcforge: zstd must be a whole number from 1 to 22, not ${String(zstd)}`);
    if (settings.container !== CONTAINER_INDEX.ktx2)
      throw new TypeError('bcforge: Zstandard supercompression is for KTX2 files: add container: \'ktx2\'');
    settings.zstd = zstd;
  }
  settings.alpha = alpha === undefined ? undefined : flag('alpha', alpha);
  return settings;
}

/**
 * Reads the arguments of a compressTexture call: (pixels, width, height, options) or
 * (imageData, options), options.format required. Returns the texels (a view, never copied) and
 * the settings as the module takes them.
 */
export function describeTexture(pixels, width, height, options) {
  const imageForm = isImageData(pixels) && (width === undefined || (typeof width === 'object' && height === undefined));
  const given = givenOptions(imageForm ? width : options, 'compressTexture');
  const settings = settingsOf(given);
  const [w, h] = imageForm ? [pixels.width, pixels.height] : [width, height];
  if (Number.isInteger(w) && Number.isInteger(h) && w * h > MAX_TEXELS)
    throw new RangeError(`bcforge: image too large (${w} x ${h}): a texture takes at most ${MAX_TEXELS} texels`);
  const f = formatOf(given.format);
  const blockOptions = { solidThreshold: given.solidThreshold, channels: given.channels };
  const call = imageForm ? describeCall(f, pixels, blockOptions) : describeCall(f, pixels, width, height, blockOptions);
  if (call.width === 0 || call.height === 0) throw new RangeError('bcforge: a texture needs an image of at least one texel');
  // A file's alpha channel is not in its decoded texels: by default the image has alpha when a
  // texel is not opaque, as a file with transparency does.
  settings.alpha ??= call.channels === 4 && !opaque(call.bytes);
  return { bytes: call.bytes, width: call.width, height: call.height, channels: call.channels,
           solidThreshold: call.solidThreshold, settings };
}

/**
 * Reads the arguments of a compressTextureFile call: (file, options) with file the bytes of a
 * PNG, JPEG or TGA file (Uint8Array, ArrayBuffer or any view), options.format required; alpha
 * defaults to the file's own. Returns the bytes (a view, never copied) and the settings.
 */
export function describeTextureFile(file, options) {
  const given = givenOptions(options, 'compressTextureFile');
  const settings = settingsOf(given);
  const bytes = file instanceof ArrayBuffer ? new Uint8Array(file)
    : ArrayBuffer.isView(file) ? new Uint8Array(file.buffer, file.byteOffset, file.byteLength) : null;
  if (!bytes) throw new TypeError('bcforge: the file must be a Uint8Array, an ArrayBuffer or another view of its bytes');
  if (bytes.length === 0) throw new RangeError('bcforge: the file is empty');
  if (bytes.length > 0x7fffffff) throw new RangeError('bcforge: a file of more than 2 GiB');
  return { file: bytes, solidThreshold: solidThresholdOf(given.solidThreshold), settings };
}

function opaque(rgba) {
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== 255) return false;
  return true;
}

const textDecoder = new TextDecoder();

/** One instance of bcforge-texture.wasm: synchronous calls on the calling thread, one at a time. */
export class TextureEncoder {
  #exports;
  #broken = false;

  /** @param {WebAssembly.Instance} instance an instance of bcforge-texture.wasm made with textureImports */
  constructor(instance) {
    this.#exports = instance.exports;
    this.#exports._initialize();
  }

  /** The module stopped (out of memory): this encoder takes no more calls. */
  get broken() { return this.#broken; }

  compressTexture(pixels, width, height, options) {
    return this.compressDescribed(describeTexture(pixels, width, height, options));
  }

  compressTextureFile(file, options) {
    return this.compressDescribed(describeTextureFile(file, options));
  }

  /** A call describeTexture or describeTextureFile has read. */
  compressDescribed(call) {
    if (this.#broken) throw new Error('bcforge: this texture encoder ran out of memory before and is unusable');
    const x = this.#exports;
    const refusal = () => {
      const message = x.bcforge_texture_error();
      const memory = new Uint8Array(x.memory.buffer);
      return new RangeError(`bcforge: ${textDecoder.decode(memory.subarray(message, memory.indexOf(0, message)))}`);
    };
    const into = (pointer, bytes) => {
      if (pointer === 0) throw refusal();
      new Uint8Array(x.memory.buffer, pointer, bytes.length).set(bytes);
    };
    const s = call.settings;
    try {
      let channels = call.channels, alpha = s.alpha ? 1 : 0;
      if (call.file) {
        into(x.bcforge_texture_image_file(call.file.length), call.file);
        const decoded = x.bcforge_texture_decode();
        if (decoded < 0) throw refusal();
        channels = 4;
        alpha = s.alpha === undefined ? -1 : alpha;  // the file's own
      } else {
        into(x.bcforge_texture_pixels(call.width, call.height, channels), call.bytes);
      }
      const size = x.bcforge_texture_compress(channels, alpha, s.format, s.container, s.mipLevels, s.mipFilter,
                                              s.srgb ? 1 : 0, s.normal ? 1 : 0, s.alphaCoverage, s.zstd,
                                              call.solidThreshold) >>> 0;
      if (size === 0) throw refusal();
      const file = new Uint8Array(x.memory.buffer, x.bcforge_texture_file(), size).slice();
      x.bcforge_texture_release();
      return file;
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError)) throw error;
      // The module aborts where it cannot allocate: its state is lost with it.
      this.#broken = true;
      throw new RangeError('bcforge: no WebAssembly memory left for the texture');
    }
  }
}

// What emscripten's longjmp throws through the module's frames up to the invoke_ import of the
// setjmp that catches it.
const LONGJMP = Symbol('longjmp');

/**
 * The module's imports, for `module` (a WebAssembly.Module of bcforge-texture.wasm). WASI: the
 * clock (the pipeline times its steps), the exit (reached only by an abort, which becomes an
 * error of the call), and the console and environment of the C library, which the readers never
 * use for anything but diagnostics nobody reads: writes are dropped, there are no variables.
 * Emscripten's: the allocator's notice of memory growth, and setjmp and longjmp as its own
 * JavaScript gives them (libpng and libjpeg report errors with longjmp): every invoke_ import
 * calls the function table's entry and, where a longjmp comes out of it, restores the stack and
 * tells the module with setThrew. `exports` is filled in once the instance exists.
 */
export function textureImports(module) {
  let tempRet0 = 0;
  const imports = { exports: null };
  const memory = () => new DataView(imports.exports.memory.buffer);
  const env = {
    emscripten_notify_memory_growth() {},
    getTempRet0: () => tempRet0,
    setTempRet0: (value) => { tempRet0 = value; },
    _emscripten_throw_longjmp() { throw LONGJMP; },
  };
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from !== 'env' || kind !== 'function' || !name.startsWith('invoke_')) continue;
    env[name] = (index, ...args) => {
      const x = imports.exports;
      const stack = x.stackSave();
      try {
        return x.__indirect_function_table.get(index)(...args);
      } catch (error) {
        x.stackRestore(stack);
        if (error !== LONGJMP) throw error;
        x.setThrew(1, 0);
        return 0;
      }
    };
  }
  const wasi = {
    clock_time_get(id, precision, out) {
      const nanoseconds = BigInt(Math.round((globalThis.performance?.now() ?? Date.now()) * 1e6));
      memory().setBigUint64(out, nanoseconds, true);
      return 0;
    },
    proc_exit(code) { throw new WebAssembly.RuntimeError(`bcforge: the texture module stopped (${code})`); },
    fd_write(fd, iovs, count, written) {
      const view = memory();
      let bytes = 0;
      for (let i = 0; i < count; ++i) bytes += view.getUint32(iovs + 8 * i + 4, true);
      view.setUint32(written, bytes, true);
      return 0;
    },
    fd_close: () => 0,
    fd_seek: () => 70,  // ESPIPE: the console is no file
    environ_sizes_get(count, size) {
      memory().setUint32(count, 0, true);
      memory().setUint32(size, 0, true);
      return 0;
    },
    environ_get: () => 0,
  };
  return { imports, object: { env, wasi_snapshot_preview1: wasi } };
}

/** @returns {Promise<TextureEncoder>} */
export async function instantiateTexture(module) {
  const { imports, object } = textureImports(module);
  const instance = await WebAssembly.instantiate(module, object);
  imports.exports = instance.exports;
  return new TextureEncoder(instance);
}
