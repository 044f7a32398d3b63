// bcforge under Node.js: the module read from the package's folder, workers from
// worker_threads; otherwise index.js.
import { api } from './lib/api.js';
import * as platform from './lib/platform-node.js';

export const {
  encode, encodeBC1, encodeBC5, encodeBC7, compressTexture, compressTextureFile, createEncoder, createTextureEncoder,
  createPool,
} = api(platform);
