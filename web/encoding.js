// The page's way into the npm package: one encoder on this thread for small images, the worker
// pool (Web Workers, one per processor) for large ones, so that the page stays responsive and a
// large image is shared among the workers. Both give the same bytes. Texture files likewise: a
// texture encoder on this thread for small images, a worker of the pool for large ones.
import { createEncoder, createPool, createTextureEncoder } from 'bcforge';

/** Images of more texels than this go to the pool. */
export const POOL_TEXELS = 1 << 18;

let encoder, textureEncoder, pool;

function lazily(make, clear) {
  return make().catch((error) => {
    clear();
    throw error;
  });
}

export function localEncoder() {
  encoder ??= lazily(createEncoder, () => { encoder = undefined; });
  return encoder;
}

function localTextureEncoder() {
  if (textureEncoder) textureEncoder = textureEncoder.then((e) => (e.broken ? createTextureEncoder() : e));
  textureEncoder ??= lazily(createTextureEncoder, () => { textureEncoder = undefined; });
  return textureEncoder;
}

/** The pool, its workers started: one tiny call each, so that no call is timed with a start-up. */
export function workerPool() {
  pool ??= lazily(async () => {
    const started = await createPool();
    const block = new Uint8Array(4 * 4 * 4);
    await Promise.all(Array.from({ length: started.size }, () => started.encodeBC1(block, 4, 4)));
    return started;
  }, () => { pool = undefined; });
  return pool;
}

/**
 * Encodes an image ({width, height, rgba}) padded to whole blocks, as a texture of its size
 * needs. Resolves to { blocks, milliseconds, where } (where: the thread or the pool that ran it);
 * the time is the call's alone, the module compiled and the workers started before.
 */
export async function encodeImage(format, image, solidThreshold) {
  const options = { solidThreshold, pad: true };
  const pooled = image.width * image.height > POOL_TEXELS;
  const runner = await (pooled ? workerPool() : localEncoder());
  const start = performance.now();
  const blocks = await runner.encode(format.id, image.rgba, image.width, image.height, options);
  const milliseconds = performance.now() - start;
  const where = pooled ? `the pool of ${runner.size} Web Worker${runner.size === 1 ? '' : 's'}` : 'this thread';
  return { blocks, milliseconds, where };
}

/**
 * The texture file of an image ({width, height, rgba, opaque}) at the page's settings
 * ({format, colourSpace, mipmaps, mipFilter, container, zstd, solidThreshold}): the bytes the
 * tool writes for the same texels and options. The image has alpha when a texel is not opaque.
 */
export async function compressFile(image, settings) {
  const options = {
    format: settings.format.id, container: settings.container, mipFilter: settings.mipFilter,
    srgb: settings.colourSpace === 'srgb', solidThreshold: settings.solidThreshold, alpha: !image.opaque,
  };
  if (settings.mipmaps) options.mipmaps = true;
  if (settings.container === 'ktx2' && settings.zstd > 0) options.zstd = settings.zstd;
  const pooled = image.width * image.height > POOL_TEXELS;
  const runner = await (pooled ? workerPool() : localTextureEncoder());
  return runner.compressTexture(image.rgba, image.width, image.height, options);
}
