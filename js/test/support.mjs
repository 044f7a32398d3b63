// What the package tests share: the package under test (the staged folder CMake builds, or
// BCFORGE_PACKAGE_DIR), seeded test images and a hash of the output.
import { pathToFileURL } from 'node:url';
import path from 'node:path';

export const packageDir = process.env.BCFORGE_PACKAGE_DIR;
if (!packageDir) throw new Error('BCFORGE_PACKAGE_DIR names the staged package (ctest sets it)');

// Node's entry (package.json's "node" condition).
export async function loadPackage() {
  return import(pathToFileURL(path.join(packageDir, 'node.js')).href);
}

// splitmix64, as the C++ tests' generator.
export function rng(seed) {
  let state = BigInt.asUintN(64, BigInt(seed));
  return () => {
    state = BigInt.asUintN(64, state + 0x9E3779B97F4A7C15n);
    let z = state;
    z = BigInt.asUintN(64, (z ^ (z >> 30n)) * 0xBF58476D1CE4E5B9n);
    z = BigInt.asUintN(64, (z ^ (z >> 27n)) * 0x94D049BB133111EBn);
    return Number((z ^ (z >> 31n)) & 0xFFFFFFFFn);
  };
}

// RGBA texels in 4x4 areas of four kinds, so that every encoder takes its solid and its full
// path: noise, one flat colour, a base +- 0..2, and a gradient; alpha follows the same kinds.
export function mixedImage(width, height, seed) {
  const next = rng(seed);
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const kind = ((x >> 2) * 7 + (y >> 2) * 3 + seed) % 4;
      for (let c = 0; c < 4; ++c) {
        const i = (y * width + x) * 4 + c;
        switch (kind) {
          case 0: rgba[i] = next() & 255; break;
          case 1: rgba[i] = (seed * 37 + c * 91 + (x >> 4) * 13) & 255; break;
          case 2: rgba[i] = (100 + c * 40 + (next() % 3)) & 255; break;
          default: rgba[i] = (x * 9 + y * 5 + c * 50) & 255; break;
        }
      }
    }
  }
  return rgba;
}

export function rgbOf(rgba) {
  const rgb = new Uint8Array(rgba.length / 4 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

// FNV-1a, 64 bits, as the C++ goldens.
export function fnv1a(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return '0x' + h.toString(16).padStart(16, '0');
}
