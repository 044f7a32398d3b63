// What a call encodes: the format's block layout, and the caller's pixels checked and described
// (texel size, dimensions, whole blocks). Shared by the encoder and the worker pool, so both
// refuse the same input with the same errors before any work is done.

/** Per format: block bytes, the texel layout the encoder reads, the module's entry point. */
export const FORMATS = Object.freeze({
  bc1: Object.freeze({ blockBytes: 8, channels: 3, entry: 'encode_bc1_ex' }),
  bc5: Object.freeze({ blockBytes: 16, channels: 3, entry: 'encode_bc5_ex' }),
  bc7: Object.freeze({ blockBytes: 16, channels: 4, entry: 'encode_bc7_rgba_ex' }),
});

// The library's sizes are signed 32-bit: an image may hold at most 2^31 - 1 bytes.
const MAX_BYTES = 0x7fffffff;
const INT32_MIN = -0x80000000;
const INT32_MAX = 0x7fffffff;

export function formatOf(name) {
  const format = typeof name === 'string' ? FORMATS[name.toLowerCase()] : undefined;
  if (!format) throw new TypeError(`bcforge: unknown format ${String(name)} (bc1, bc5 or bc7)`);
  return format;
}

export function isImageData(value) {
  return value !== null && typeof value === 'object' && !ArrayBuffer.isView(value) &&
    value.data instanceof Uint8ClampedArray && Number.isInteger(value.width) && Number.isInteger(value.height);
}

/** The solid threshold of a call's options: a 32-bit integer, 0 by default. */
export function solidThresholdOf(value = 0) {
  if (!Number.isInteger(value) || value < INT32_MIN || value > INT32_MAX)
    throw new RangeError(`bcforge: solidThreshold must be a 32-bit integer, not ${String(value)}`);
  return value;
}

function checkSide(name, value) {
  if (!Number.isInteger(value) || value < 0 || value > INT32_MAX)
    throw new RangeError(`bcforge: ${name} must be a whole number from 0 to ${INT32_MAX}, not ${String(value)}`);
}

/**
 * Reads the arguments of an encode call: (pixels, width, height, options) or (imageData,
 * options). Returns { bytes, width, height, channels, solidThreshold, pad, blockCols, blockRows }
 * with bytes a Uint8Array view of the caller's texels (never copied here).
 */
export function describeCall(format, pixels, width, height, options) {
  if (isImageData(pixels) && (width === undefined || (typeof width === 'object' && height === undefined))) {
    options = width;
    width = pixels.width;
    height = pixels.height;
    pixels = pixels.data;
  } else if (isImageData(pixels)) {
    if (width !== pixels.width || height !== pixels.height)
      throw new RangeError(`bcforge: ${width}x${height} given for an ImageData of ${pixels.width}x${pixels.height}`);
    pixels = pixels.data;
  }
  if (!(pixels instanceof Uint8Array || pixels instanceof Uint8ClampedArray))
    throw new TypeError('bcforge: pixels must be a Uint8Array, a Uint8ClampedArray or an ImageData');
  checkSide('width', width);
  checkSide('height', height);
  if (options !== undefined && (options === null || typeof options !== 'object'))
    throw new TypeError('bcforge: options must be an object');
  const { channels, pad = false } = options ?? {};
  const solidThreshold = solidThresholdOf(options?.solidThreshold);
  if (typeof pad !== 'boolean') throw new TypeError('bcforge: pad must be true or false');

  const texels = width * height;
  // RGBA (a canvas, ImageData) or RGB, told apart by the length unless the caller says.
  const given = channels ?? (texels > 0 && pixels.length === texels * 4 ? 4
    : texels > 0 && pixels.length === texels * 3 ? 3 : format.channels);
  if (given !== 3 && given !== 4) throw new RangeError(`bcforge: channels must be 3 (RGB) or 4 (RGBA), not ${String(given)}`);
  if (texels * Math.max(given, format.channels) > MAX_BYTES)
    throw new RangeError(`bcforge: a ${width}x${height} image is larger than the 2 GiB the library takes`);
  if (pixels.length !== texels * given)
    throw new RangeError(`bcforge: ${width}x${height} texels of ${given} bytes are ${texels * given} bytes, not ${pixels.length}`);

  const blockCols = pad ? Math.ceil(width / 4) : Math.floor(width / 4);
  const blockRows = pad ? Math.ceil(height / 4) : Math.floor(height / 4);
  const bytes = pixels instanceof Uint8Array ? pixels : new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.length);
  return { bytes, width, height, channels: given, solidThreshold, pad, blockCols, blockRows };
}
