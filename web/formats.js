// The page's block formats: what each keeps of the image, and the WebGL2 extension and
// compressed texture format through which the GPU decodes it, linear and sRGB. The blocks are
// the same for both colour spaces; sRGB only tells the GPU to turn the decoded texels into
// linear light when it samples them.

/** Channel masks, bit 0 = red: the channels a format stores, the ones that are measured. */
export const RGB = 0b0111, RG = 0b0011, RGBA = 0b1111;

export const FORMATS = Object.freeze({
  bc1: Object.freeze({
    id: 'bc1', label: 'BC1', summary: 'RGB, 4 bits a texel', use: 'opaque colour',
    blockBytes: 8, channels: RGB,
    linear: Object.freeze({ extension: 'WEBGL_compressed_texture_s3tc', format: 'COMPRESSED_RGB_S3TC_DXT1_EXT' }),
    srgb: Object.freeze({ extension: 'WEBGL_compressed_texture_s3tc_srgb', format: 'COMPRESSED_SRGB_S3TC_DXT1_EXT' }),
  }),
  bc5: Object.freeze({
    id: 'bc5', label: 'BC5', summary: 'red and green, 8 bits a texel', use: 'normal maps',
    blockBytes: 16, channels: RG,
    linear: Object.freeze({ extension: 'EXT_texture_compression_rgtc', format: 'COMPRESSED_RED_GREEN_RGTC2_EXT' }),
    srgb: null,  // two channels of data, never colour
  }),
  bc7: Object.freeze({
    id: 'bc7', label: 'BC7', summary: 'RGBA, 8 bits a texel', use: 'colour with alpha',
    blockBytes: 16, channels: RGBA,
    linear: Object.freeze({ extension: 'EXT_texture_compression_bptc', format: 'COMPRESSED_RGBA_BPTC_UNORM_EXT' }),
    srgb: Object.freeze({ extension: 'EXT_texture_compression_bptc', format: 'COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT' }),
  }),
});

export function formatOf(id) {
  const format = FORMATS[id];
  if (!format) throw new TypeError(`unknown format ${String(id)} (bc1, bc5 or bc7)`);
  return format;
}

/** The GPU form of a format in a colour space ('linear' or 'srgb'), or null when it has none. */
export function textureFormat(format, colourSpace) {
  return colourSpace === 'srgb' ? format.srgb : format.linear;
}

/**
 * The channels measured for an image in a format, as the tool's compare: BC7 of an opaque
 * image leaves alpha out (the texture is opaque; its alpha may read 254 in places).
 */
export function measuredChannels(format, opaque) {
  return format.channels === RGBA && opaque ? RGB : format.channels;
}

/** Whole 4x4 blocks covering a width x height image (the edge ones padded). */
export function blocksOf(width, height) {
  return { cols: Math.ceil(width / 4), rows: Math.ceil(height / 4) };
}
