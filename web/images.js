// Reading dropped files: PNG or JPEG (known by their first bytes, not their names), decoded by
// the browser as they are stored (no colour profile, no EXIF orientation, alpha not
// premultiplied), read back as exact RGBA8 texels through WebGL2.
const SIGNATURES = [
  { kind: 'PNG', bytes: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] },
  { kind: 'JPEG', bytes: [0xff, 0xd8, 0xff] },
];

export async function sniff(blob) {
  const head = new Uint8Array(await blob.slice(0, 8).arrayBuffer());
  return SIGNATURES.find((s) => s.bytes.every((b, i) => head[i] === b))?.kind ?? null;
}

async function decodeBitmap(blob) {
  const options = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
  try {
    return await createImageBitmap(blob, { ...options, imageOrientation: 'none' });
  } catch (error) {
    // A browser that does not know imageOrientation 'none' refuses the options, not the image.
    if (error instanceof TypeError) return createImageBitmap(blob, options);
    throw error;
  }
}

/**
 * The file's texels: { kind, width, height, rgba (Uint8Array, top row first), opaque, bitmap }.
 * gpu (a Gpu) reads them exactly; without one a 2D canvas does, whose premultiplied alpha may
 * change the colour of nearly transparent texels.
 */
export async function readImage(file, gpu) {
  const kind = await sniff(file);
  if (!kind) throw new Error('not a PNG or JPEG file');
  let bitmap;
  try {
    bitmap = await decodeBitmap(file);
  } catch {
    throw new Error(`the browser cannot decode this ${kind} file`);
  }
  const { width, height } = bitmap;
  const rgba = gpu ? gpu.readImage(bitmap) : canvasTexels(bitmap);
  let opaque = true;
  for (let i = 3; i < rgba.length && opaque; i += 4) opaque = rgba[i] === 255;
  return { kind, width, height, rgba, opaque, bitmap };
}

function canvasTexels(bitmap) {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
  return new Uint8Array(data.buffer, data.byteOffset, data.length);
}

/** A small picture of the image, for the list. */
export function thumbnail(bitmap, size = 88) {
  const scale = Math.min(1, size / Math.max(bitmap.width, bitmap.height));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(bitmap.width * scale));
  canvas.height = Math.max(1, Math.round(bitmap.height * scale));
  const context = canvas.getContext('2d');
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  return canvas;
}
