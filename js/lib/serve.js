// A pool's worker (worker-node.js, worker-browser.js give it its channel): one instance of the
// module (sent by the pool, compiled once for all of them), one call at a time. Messages:
// {type: 'init', module}, then {id, format, pixels, width, height, options} with pixels an
// ArrayBuffer the pool gave away, or {id, type: 'texture', module, pixels, width, height,
// channels, solidThreshold, settings} or {id, type: 'texture', module, pixels, isFile: true,
// solidThreshold, settings} (a call lib/texture.js has read, of texels or of an image file;
// the texture module is instantiated on the first); answers {id, blocks} (the buffer given away in turn) or
// {id, error: {name, message}}.
import { instantiate } from './module.js';
import { instantiateTexture } from './texture.js';

export function serve(port) {
  let encoder;
  let texture;  // a pool has one texture module: instantiated once, again after an encoder broke
  const textureEncoder = async (module) => {
    if (!texture || (await texture.catch(() => null))?.broken !== false) texture = instantiateTexture(module);
    return texture;
  };
  port.onMessage(async (message) => {
    if (message.type === 'init') {
      encoder = instantiate(message.module);
      return;
    }
    try {
      const blocks = message.type === 'texture'
        ? (await textureEncoder(message.module)).compressDescribed(
          { ...message, [message.isFile ? 'file' : 'bytes']: new Uint8Array(message.pixels) })
        : (await encoder).encode(message.format, new Uint8Array(message.pixels), message.width,
                                 message.height, message.options);
      port.post({ id: message.id, blocks: blocks.buffer }, [blocks.buffer]);
    } catch (error) {
      port.post({ id: message.id, error: { name: error?.name ?? 'Error', message: String(error?.message ?? error) } });
    }
  });
}
