// One instance of the WebAssembly module and the calls made on it: synchronous, one at a time,
// on the calling thread. The caller's texels are copied into the module's memory, converted
// there when their layout is not the format's own (RGBA for BC1 and BC5, RGB for BC7) or when
// they are padded to whole blocks, encoded by the library's exported function, and the blocks
// copied out.
import { describeCall, formatOf } from './texels.js';

// The module's only import: emscripten's allocator reports memory growth, which this code
// notices by itself (it takes a new view of the memory after every allocation).
export const IMPORTS = Object.freeze({ env: Object.freeze({ emscripten_notify_memory_growth() {} }) });

export class Encoder {
  #exports;

  /** @param {WebAssembly.Instance} instance an instance of bcforge.wasm */
  constructor(instance) {
    this.#exports = instance.exports;
    this.#exports._initialize();
  }

  encode(format, pixels, width, height, options) {
    const f = formatOf(format);
    return this.#run(f, describeCall(f, pixels, width, height, options));
  }

  encodeBC1(pixels, width, height, options) { return this.encode('bc1', pixels, width, height, options); }
  encodeBC5(pixels, width, height, options) { return this.encode('bc5', pixels, width, height, options); }
  encodeBC7(pixels, width, height, options) { return this.encode('bc7', pixels, width, height, options); }

  #run(format, call) {
    const out = call.blockCols * call.blockRows * format.blockBytes;
    if (out === 0) return new Uint8Array(0);
    const x = this.#exports;
    const width = call.pad ? 4 * call.blockCols : call.width;
    const height = call.pad ? 4 * call.blockRows : call.height;
    const convert = call.channels !== format.channels || width !== call.width || height !== call.height;
    const held = [];
    const allocate = (bytes) => {
      const pointer = x.malloc(bytes);
      if (pointer === 0)
        throw new RangeError(`bcforge: no WebAssembly memory left for a ${call.width}x${call.height} image`);
      held.push(pointer);
      return pointer;
    };
    const view = (pointer, bytes) => new Uint8Array(x.memory.buffer, pointer, bytes);
    try {
      let src = allocate(call.bytes.length);
      view(src, call.bytes.length).set(call.bytes);
      if (convert) {
        const texels = allocate(width * height * format.channels);
        if (x.bcforge_convert_texels(src, call.width, call.height, call.channels, texels, width, height,
                                     format.channels) !== 0)
          throw new Error('bcforge: the module refused the texel conversion');
        x.free(held.shift());
        src = texels;
      }
      const dst = allocate(out);
      x[format.entry](src, width, height, call.solidThreshold, dst);
      return view(dst, out).slice();
    } finally {
      for (const pointer of held) x.free(pointer);
    }
  }
}
