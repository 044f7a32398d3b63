// Types of the bcforge package (the ES module and, as index.d.cts, the CommonJS entry).

/** The block formats: BC1 (RGB, 8 bytes a block), BC5 (red + green, 16), BC7 mode 6 (RGBA, 16). */
export type Format = 'bc1' | 'bc5' | 'bc7';

/** Texels, tightly packed rows, top row first: RGBA (4 bytes a texel) or RGB (3). */
export type Pixels = Uint8Array | Uint8ClampedArray;

/** An ImageData, or anything shaped like one (RGBA texels with their size). */
export interface ImageDataLike {
  readonly data: Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

export interface EncodeOptions {
  /**
   * A block whose largest channel range is at most this is written as one flat colour (its
   * rounded mean); BC7 counts the alpha range double. 0 (the default): only blocks of one
   * colour; negative: none. A 32-bit integer.
   */
  solidThreshold?: number;
  /** 3 (RGB) or 4 (RGBA); by default told from the length of the pixels. */
  channels?: 3 | 4;
  /**
   * false (the default): only whole 4x4 blocks are encoded and the last width % 4 columns and
   * height % 4 rows are ignored, as the C library does. true: the image is padded to whole
   * blocks by repeating its last column and row, as a texture file of that size needs.
   */
  pad?: boolean;
}

/** What the WebAssembly module is taken from: the module itself, its bytes, or its address. */
export type WasmSource = WebAssembly.Module | BufferSource | URL | string;

export interface LoadOptions {
  /** By default the package's own bcforge.wasm (read beside it in Node, fetched in browsers). */
  wasm?: WasmSource;
}

export interface PoolOptions extends LoadOptions {
  /** Workers in the pool; by default one per processor the host reports. */
  size?: number;
}

/**
 * The encoded blocks: (width / 4) x (height / 4) blocks (rounded up with pad, down without),
 * block-row-major, byte for byte what the native library writes for the same texels.
 * BC1 and BC5 read red, green and blue (BC5 only red and green) and ignore an alpha channel;
 * BC7 gives RGB texels an alpha of 255.
 */
export type Blocks = Uint8Array;

/** One instance of the module: synchronous calls on the calling thread, one at a time. */
export interface Encoder {
  encode(format: Format, pixels: Pixels, width: number, height: number, options?: EncodeOptions): Blocks;
  encode(format: Format, image: ImageDataLike, options?: EncodeOptions): Blocks;
  encodeBC1(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Blocks;
  encodeBC1(image: ImageDataLike, options?: EncodeOptions): Blocks;
  encodeBC5(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Blocks;
  encodeBC5(image: ImageDataLike, options?: EncodeOptions): Blocks;
  encodeBC7(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Blocks;
  encodeBC7(image: ImageDataLike, options?: EncodeOptions): Blocks;
}

/**
 * Workers (Node worker_threads, browser Web Workers), each with its own instance of the module.
 * Calls queue up and run side by side; a large image is shared among the workers in bands of
 * block rows, with the same bytes as one call.
 */
export interface Pool {
  /** The number of workers. */
  readonly size: number;
  encode(format: Format, pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
  encode(format: Format, image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
  encodeBC1(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
  encodeBC1(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
  encodeBC5(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
  encodeBC5(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
  encodeBC7(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
  encodeBC7(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
  /** Ends the workers; calls not yet answered are refused. */
  close(): Promise<void>;
}

/** Encodes on the calling thread with an encoder shared by these functions (loaded on first use). */
export declare function encode(format: Format, pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
export declare function encode(format: Format, image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC1(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC1(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC5(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC5(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC7(pixels: Pixels, width: number, height: number, options?: EncodeOptions): Promise<Blocks>;
export declare function encodeBC7(image: ImageDataLike, options?: EncodeOptions): Promise<Blocks>;

export declare function createEncoder(options?: LoadOptions): Promise<Encoder>;
export declare function createPool(options?: PoolOptions): Promise<Pool>;
