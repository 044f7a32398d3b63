// bcforge: GPU block compression (BC1, BC5, BC7 mode 6) in WebAssembly, the same bytes as the
// native library. The entry point for browsers and other hosts with fetch and Web Workers
// (node.js is Node's); the functions themselves are lib/api.js's.
import { api } from './lib/api.js';
import * as platform from './lib/platform-browser.js';

export const {
  encode, encodeBC1, encodeBC5, encodeBC7, compressTexture, compressTextureFile, createEncoder, createTextureEncoder,
  createPool,
} = api(platform);
