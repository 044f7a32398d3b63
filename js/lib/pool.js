// A pool of workers (Node worker_threads, browser Web Workers), each with its own instance of
// the module, for many images at once or for large ones. A large image is cut into bands of
// whole block rows, encoded side by side and put back together: every block depends only on its
// own texels, so the bytes are those of one call on the whole image, for any pool size. A
// texture (a DDS or KTX2 file with its mipmaps) is one worker's call.
import { describeCall, formatOf } from './texels.js';
import { describeTexture, describeTextureFile } from './texture.js';

// An image is shared among workers in bands of at least this many texels: smaller ones would
// spend more on messages and copies than on encoding.
const BAND_TEXELS = 1 << 18;

export class Pool {
  #startWorker;
  #module;
  #textureModule;
  #idle = [];
  #workers = new Set();
  #queue = [];
  #closed = false;
  #nextId = 0;

  /**
   * startWorker: the platform's; module: the compiled bcforge.wasm each worker instantiates;
   * textureModule: gives a promise of the compiled bcforge-texture.wasm, asked for by the first
   * texture.
   */
  constructor(startWorker, module, size, textureModule) {
    this.#startWorker = startWorker;
    this.#module = module;
    this.#textureModule = textureModule;
    for (let i = 0; i < size; ++i) this.#idle.push(this.#start());
  }

  get size() { return this.#workers.size; }

  encode(format, pixels, width, height, options) {
    try {
      if (this.#closed) throw new Error('bcforge: the pool is closed');
      const f = formatOf(format);
      const call = describeCall(f, pixels, width, height, options);
      return this.#split(format, f, call);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  encodeBC1(pixels, width, height, options) { return this.encode('bc1', pixels, width, height, options); }
  encodeBC5(pixels, width, height, options) { return this.encode('bc5', pixels, width, height, options); }
  encodeBC7(pixels, width, height, options) { return this.encode('bc7', pixels, width, height, options); }

  /** A DDS or KTX2 file, made by one worker (lib/texture.js). */
  async compressTexture(pixels, width, height, options) {
    if (this.#closed) throw new Error('bcforge: the pool is closed');
    const { bytes, ...call } = describeTexture(pixels, width, height, options);
    return this.#texture(bytes, call);
  }

  /** A DDS or KTX2 file of a PNG, JPEG or TGA file, made by one worker. */
  async compressTextureFile(file, options) {
    if (this.#closed) throw new Error('bcforge: the pool is closed');
    const { file: bytes, ...call } = describeTextureFile(file, options);
    return this.#texture(bytes, { ...call, isFile: true });
  }

  async #texture(bytes, call) {
    const copy = bytes.slice();  // checked now: the caller may change its bytes once this returns
    const module = await this.#textureModule();
    if (this.#closed) throw new Error('bcforge: the pool is closed');
    return new Uint8Array(await this.#submit({ type: 'texture', module, pixels: copy.buffer, ...call }));
  }

  /** Ends every worker; calls not yet answered are refused. */
  async close() {
    if (this.#closed) return;
    this.#closed = true;
    const refused = new Error('bcforge: the pool was closed');
    for (const task of this.#queue.splice(0)) task.reject(refused);
    const workers = [...this.#workers];
    this.#workers.clear();
    this.#idle = [];
    for (const worker of workers) worker.task?.reject(refused);
    await Promise.all(workers.map((worker) => worker.port.terminate()));
  }

  async #split(name, format, call) {
    const { blockCols, blockRows } = call;
    const rowBytes = blockCols * format.blockBytes;
    const out = new Uint8Array(blockRows * rowBytes);
    if (out.length === 0) return out;
    const bands = Math.max(1, Math.min(this.#workers.size, blockRows, Math.floor(call.width * call.height / BAND_TEXELS)));
    const texelRow = call.width * call.channels;
    const options = { solidThreshold: call.solidThreshold, channels: call.channels, pad: call.pad };
    const parts = [];
    for (let b = 0; b < bands; ++b) {
      const first = Math.floor(blockRows * b / bands), end = Math.floor(blockRows * (b + 1) / bands);
      // Texel rows of the band; the last one takes whatever is left (partial or padded rows).
      const top = 4 * first, bottom = b === bands - 1 ? call.height : 4 * end;
      const pixels = call.bytes.slice(top * texelRow, bottom * texelRow);
      parts.push(this.#submit({ format: name, pixels: pixels.buffer, width: call.width, height: bottom - top, options })
        .then((blocks) => out.set(new Uint8Array(blocks), first * rowBytes)));
    }
    await Promise.all(parts);
    return out;
  }

  #submit(message) {
    return new Promise((resolve, reject) => {
      this.#queue.push({ message: { ...message, id: this.#nextId++ }, resolve, reject });
      this.#dispatch();
    });
  }

  #dispatch() {
    while (this.#idle.length > 0 && this.#queue.length > 0) {
      const worker = this.#idle.pop();
      worker.task = this.#queue.shift();
      worker.port.busy(true);
      worker.port.post(worker.task.message, [worker.task.message.pixels]);
    }
  }

  #start() {
    const port = this.#startWorker();
    const worker = { port, task: null };
    this.#workers.add(worker);
    port.onMessage((reply) => {
      const task = worker.task;
      if (!task || reply.id !== task.message.id) return;
      worker.task = null;
      port.busy(false);
      if (reply.error) {
        const error = new (reply.error.name === 'RangeError' ? RangeError : reply.error.name === 'TypeError' ? TypeError : Error)(reply.error.message);
        task.reject(error);
      } else {
        task.resolve(reply.blocks);
      }
      this.#idle.push(worker);
      this.#dispatch();
    });
    port.onError((error) => {
      // A worker that failed is replaced; the call it had fails.
      if (!this.#workers.delete(worker)) return;
      this.#idle = this.#idle.filter((w) => w !== worker);
      worker.task?.reject(error instanceof Error ? error : new Error(String(error)));
      port.terminate();
      if (!this.#closed) {
        this.#idle.push(this.#start());
        this.#dispatch();
      }
    });
    port.post({ type: 'init', module: this.#module }, []);
    return worker;
  }
}
