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

/** The file a texture is written in: DDS (a DX10 header where needed) or KTX 2.0. */
export type Container = 'dds' | 'ktx2';

/** How mipmap levels are filtered from the full-size image. */
export type MipFilter = 'kaiser' | 'box';

/** How a texture file is made: the bcforge tool's options, with the same meaning and defaults. */
export interface TextureOptions {
  /** The block format (required). */
  format: Format;
  /** 'dds' (the default) or 'ktx2'. */
  container?: Container;
  /** The full mipmap chain down to 1x1, each level filtered from the full-size image. */
  mipmaps?: boolean;
  /** This many levels (1 to 32, the full-size one included; beyond the full chain: the full chain). */
  mipLevels?: number;
  /** 'kaiser' (the default: Kaiser-windowed sinc, sharp) or 'box' (area average). */
  mipFilter?: MipFilter;
  /** The texels are sRGB colour: the texture is tagged sRGB and mipmaps are filtered in linear light. BC1, BC7. */
  srgb?: boolean;
  /** The image is a normal map: mipmaps average unit normals and renormalise them. BC5 only. */
  normal?: boolean;
  /** BC7 with alpha and mipmaps: keep the fraction of texels with alpha >= this (above 0 up to 1) in every level. */
  alphaCoverage?: number;
  /** Supercompress every level with Zstandard at this level (1 to 22). KTX2 only. */
  zstd?: number;
  /** As EncodeOptions.solidThreshold. */
  solidThreshold?: number;
  /** 3 (RGB) or 4 (RGBA); by default told from the length of the pixels. */
  channels?: 3 | 4;
  /**
   * Whether the image has alpha, which BC7 keeps (otherwise the texture is marked opaque). By
   * default: RGBA texels of which any is not opaque (compressTextureFile: the file's alpha
   * channel or transparency). A file's alpha channel is not in its decoded texels: say true for
   * an image from a file with alpha to get the tool's file for it.
   */
  alpha?: boolean;
}

/**
 * A texture file's bytes: DDS or KTX2, every level of whole 4x4 blocks (edge blocks padded by
 * repeating the last column and row), byte for byte what the bcforge tool writes for the same
 * texels and options.
 */
export type TextureFile = Uint8Array;

/** What the WebAssembly module is taken from: the module itself, its bytes, or its address. */
export type WasmSource = WebAssembly.Module | BufferSource | URL | string;

export interface LoadOptions {
  /** By default the package's own bcforge.wasm (read beside it in Node, fetched in browsers). */
  wasm?: WasmSource;
}

export interface PoolOptions extends LoadOptions {
  /** Workers in the pool; by default one per processor the host reports. */
  size?: number;
  /** The texture module, by default the package's bcforge-texture.wasm (loaded with the first texture). */
  textureWasm?: WasmSource;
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

/** The bytes of a PNG, JPEG or TGA file (known by their content). */
export type ImageFile = Uint8Array | ArrayBuffer | ArrayBufferView;

/** One instance of the texture module: synchronous calls on the calling thread, one at a time. */
export interface TextureEncoder {
  compressTexture(pixels: Pixels, width: number, height: number, options: TextureOptions): TextureFile;
  compressTexture(image: ImageDataLike, options: TextureOptions): TextureFile;
  compressTextureFile(file: ImageFile, options: TextureOptions): TextureFile;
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
  /** A texture file, made by one worker. */
  compressTexture(pixels: Pixels, width: number, height: number, options: TextureOptions): Promise<TextureFile>;
  compressTexture(image: ImageDataLike, options: TextureOptions): Promise<TextureFile>;
  compressTextureFile(file: ImageFile, options: TextureOptions): Promise<TextureFile>;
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

/** Compresses a texture file on the calling thread with a texture encoder shared by these calls. */
export declare function compressTexture(pixels: Pixels, width: number, height: number, options: TextureOptions): Promise<TextureFile>;
export declare function compressTexture(image: ImageDataLike, options: TextureOptions): Promise<TextureFile>;
/**
 * A PNG, JPEG or TGA file read as the tool reads its inputs (its alpha channel kept unless
 * options.alpha says otherwise), compressed as compressTexture does: `bcforge compress`'s file.
 */
export declare function compressTextureFile(file: ImageFile, options: TextureOptions): Promise<TextureFile>;

export declare function createEncoder(options?: LoadOptions): Promise<Encoder>;
/** LoadOptions.wasm: the texture module, by default the package's bcforge-texture.wasm. */
export declare function createTextureEncoder(options?: LoadOptions): Promise<TextureEncoder>;
export declare function createPool(options?: PoolOptions): Promise<Pool>;
