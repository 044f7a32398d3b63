// Cross-check of bcforge's KTX2 files against ktx-parse, an independent reader.
//
// Usage: node ktx_parse_check.mjs BCFORGE_COMMAND... WORK_DIR NPM_DIR, the command being the
// binary, after its emulator for a cross build (wine-run.sh ... bcforge.exe).
// For a table of textures (every written format, BC1, BC3, BC4, BC5 and BC7, and colour space, odd sizes, one level or a
// full chain, with and without Zstandard), the tool writes a KTX2 file and a DDS file of the
// same texture. ktx-parse reads the KTX2 file; every header field, the Data Format Descriptor
// and the key/value data must be what the format and colour space call for, and every level's
// bytes (inflated by the zstd program where supercompressed) must be the DDS file's, and opaque
// BC7 (from a PNG without alpha) must carry KTXswizzle "rgb1", every other texture no swizzle.
// The level index's placement (smallest level first, alignment) is checked from the file itself.
// Broken copies of a file must fail the same comparison, so the check is known to bite.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

const [work, npmDir] = process.argv.slice(-2).map((p) => resolve(p));
const [tool, ...toolArgs] = process.argv.slice(2, -2);   // [wine-run.sh ...] bcforge
let ktxParse;
try {
    const resolved = createRequire(join(npmDir, 'package.json')).resolve('ktx-parse');
    ktxParse = await import(pathToFileURL(resolved).href);
} catch (e) {
    console.error(`ktx-parse is not installed in ${npmDir}: run scripts/bootstrap.sh (${e.message})`);
    process.exit(1);
}
if (spawnSync('zstd', ['--version']).status !== 0) {
    console.error('the zstd program is missing: run scripts/bootstrap.sh');
    process.exit(1);
}
mkdirSync(work, { recursive: true });

// ---- A PNG writer (RGBA8, or RGB8 without alpha), enough for the fixtures ------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}
function png(width, height, texel, channels = 4) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, channels === 4 ? 6 : 2, 0, 0, 0], 8);  // 8 bits, RGBA or RGB
    const rows = Buffer.alloc(height * (1 + channels * width));
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x)
            rows.set(texel(x, y).slice(0, channels), y * (1 + channels * width) + 1 + channels * x);
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                          chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// ---- The DDS twin: each level's bytes ------------------------------------------------------
const blockBytes = { bc1: 8, bc3: 16, bc4: 8, bc5: 16, bc7: 16 };
// A cube map's or array's surfaces lie one after another in the DDS file, each with all its
// levels; a KTX2 level holds every surface's image of that level, in the same order.
function ddsLevels(file, format, surfaces = 1) {
    const height = file.readUInt32LE(12), width = file.readUInt32LE(16);
    const mips = file.readUInt32LE(8) & 0x20000 ? Math.max(1, file.readUInt32LE(28)) : 1;
    const start = 128 + (file.toString('latin1', 84, 88) === 'DX10' ? 20 : 0);
    const sizes = Array.from({ length: mips }, (_, l) =>
        Math.ceil(Math.max(1, width >> l) / 4) * Math.ceil(Math.max(1, height >> l) / 4) * blockBytes[format]);
    const surfaceBytes = sizes.reduce((a, b) => a + b, 0);
    return sizes.map((size, l) => {
        const at = start + sizes.slice(0, l).reduce((a, b) => a + b, 0);
        return Buffer.concat(Array.from({ length: surfaces },
                                        (_, s) => file.subarray(at + s * surfaceBytes, at + s * surfaceBytes + size)));
    });
}

// ---- What a KTX2 file of each texture must say -----------------------------------------------
const vkFormats = { bc1: [131, 132], bc3: [137, 138], bc4: [139], bc5: [141], bc7: [145, 146] };
const models = { bc1: 128, bc3: 130, bc4: 131, bc5: 132, bc7: 134 };
function sample(bitOffset, bitLength, channelType) {
    return { bitOffset, bitLength, channelType, samplePosition: [0, 0, 0, 0], sampleLower: 0, sampleUpper: 0xffffffff };
}
const samples = (format, srgb) => ({
    bc1: [sample(0, 63, 0)],                     // colour
    bc3: [sample(0, 63, 15 | (srgb ? 0x10 : 0)), sample(64, 63, 0)],  // alpha (linear in sRGB), then colour
    bc4: [sample(0, 63, 0)],                     // the one channel
    bc5: [sample(0, 63, 0), sample(64, 63, 1)],  // red, then green
    bc7: [sample(0, 127, 0)],                    // colour
})[format];
function expected(c) {
    return {
        vkFormat: vkFormats[c.format][c.srgb ? 1 : 0],
        typeSize: 1, pixelWidth: c.width, pixelHeight: c.height, pixelDepth: 0, layerCount: c.layerCount || 0,
        faceCount: c.faces || 1,
        levelCount: c.mips ? Math.floor(Math.log2(Math.max(c.width, c.height))) + 1 : 1,
        supercompressionScheme: c.zstd ? 2 : 0,
        dataFormatDescriptor: [{
            vendorId: 0, descriptorType: 0, versionNumber: 2, colorModel: models[c.format],
            colorPrimaries: 1,                      // BT.709
            transferFunction: c.srgb ? 2 : 1,       // sRGB or linear
            flags: 0,                               // straight alpha
            texelBlockDimension: [3, 3, 0, 0],      // 4x4x1x1
            bytesPlane: [blockBytes[c.format], 0, 0, 0, 0, 0, 0, 0],
            samples: samples(c.format, c.srgb),
        }],
    };
}

// Every difference between what a file holds and what was meant, as text.
function differences(c, file, dds) {
    const found = [];
    let container;
    try {
        container = ktxParse.read(new Uint8Array(file));
    } catch (e) {
        return [`ktx-parse refuses the file: ${e.message}`];
    }
    const want = expected(c);
    for (const [key, value] of Object.entries(want)) {
        const got = JSON.stringify(container[key]), meant = JSON.stringify(value);
        if (got !== meant) found.push(`${key}: ${got}, meant ${meant}`);
    }
    if (!String(container.keyValue.KTXwriter || '').startsWith('bcforge '))
        found.push(`KTXwriter: ${JSON.stringify(container.keyValue.KTXwriter)}`);
    const swizzle = c.format === 'bc7' && c.channels === 3 ? 'rgb1' : undefined;  // (a cube with one face of alpha has alpha)
    if (container.keyValue.KTXswizzle !== swizzle)
        found.push(`KTXswizzle: ${JSON.stringify(container.keyValue.KTXswizzle)}, meant ${JSON.stringify(swizzle)}`);
    if (container.globalData) found.push('supercompression global data where none belongs');
    const twin = ddsLevels(dds, c.format, (c.faces || 1) * (c.layerCount || 1));
    if (container.levels.length !== twin.length) found.push(`${container.levels.length} levels, the DDS has ${twin.length}`);
    container.levels.forEach((level, l) => {
        if (!twin[l]) return;
        let bytes = Buffer.from(level.levelData);
        if (c.zstd) {
            const inflated = spawnSync('zstd', ['-d', '-c', '-q'], { input: bytes, maxBuffer: 1 << 28 });
            if (inflated.status !== 0) {
                found.push(`level ${l}: zstd cannot inflate it: ${inflated.stderr}`);
                return;
            }
            bytes = inflated.stdout;
        }
        if (level.uncompressedByteLength !== twin[l].length)
            found.push(`level ${l}: uncompressedByteLength ${level.uncompressedByteLength}, meant ${twin[l].length}`);
        if (!bytes.equals(twin[l])) found.push(`level ${l}: bytes differ from the DDS file's`);
    });
    // Placement: smallest level first in the file, each at a multiple of the block size.
    const count = Math.max(1, file.readUInt32LE(40));
    const offsets = Array.from({ length: count }, (_, l) => Number(file.readBigUInt64LE(80 + 24 * l)));
    for (let l = 1; l < count; ++l)
        if (offsets[l] >= offsets[l - 1]) found.push(`level ${l} is stored after level ${l - 1}`);
    const alignment = c.zstd ? 1 : blockBytes[c.format];
    offsets.forEach((o, l) => { if (o % alignment) found.push(`level ${l} at ${o}, not a multiple of ${alignment}`); });
    return found;
}

// ---- The table --------------------------------------------------------------------------------
const images = [
    { name: 'odd', width: 13, height: 9, texel: (x, y) => [x * 19 % 256, y * 29 % 256, (x * y * 7) % 256, 255] },
    { name: 'alpha', width: 16, height: 8, texel: (x, y) => [x * 16, 255 - y * 30, 90, (x * 40 + y * 9) % 256] },
    { name: 'tiny', width: 1, height: 1, texel: () => [200, 100, 50, 255] },
    { name: 'wide', width: 37, height: 2, texel: (x, y) => [x * 7, y * 100, 255 - x * 6, 255] },
    { name: 'opaque', width: 12, height: 7, texel: (x, y) => [x * 21, y * 36, 90, 255], channels: 3 },
];
const cases = [];
for (const image of images)
    for (const [format, spaces] of [['bc1', [false, true]], ['bc3', [false, true]], ['bc4', [false]], ['bc5', [false]],
                                    ['bc7', [false, true]]])
        for (const srgb of spaces)
            for (const mips of [false, true])
                for (const zstd of [0, 3, 19]) {
                    if (zstd === 19 && image.name !== 'alpha' && image.name !== 'opaque') continue;
                    cases.push({ ...image, format, srgb, mips, zstd });
                }

// Cube maps and arrays: six faces of 'faceN', or three layers, one texture.
for (let f = 0; f < 6; ++f)
    images.push({ name: `face${f}`, width: 8, height: 8, texel: (x, y) => [x * 30, y * 30, f * 40, f === 2 ? 90 : 255] });
for (const [format, srgb] of [['bc7', true], ['bc1', false], ['bc3', false], ['bc4', false]])
    for (const zstd of [0, 3]) {
        cases.push({ name: 'cube', width: 8, height: 8, format, srgb, mips: true, zstd, faces: 6,
                     inputs: [0, 1, 2, 3, 4, 5].map((f) => `face${f}`), flags: ['--cubemap'] });
        cases.push({ name: 'array', width: 8, height: 8, format, srgb, mips: zstd === 0, zstd, layerCount: 3,
                     inputs: ['face0', 'face2', 'face4'], flags: ['--array'] });
    }

let passed = 0, failed = 0;
// Each broken copy of a file must fail the comparison.
function expectCaught(c, file, dds, breakages) {
    for (const [what, breakIt] of Object.entries(breakages)) {
        const broken = Buffer.from(file);
        breakIt(broken);
        if (differences(c, broken, dds).length === 0) {
            ++failed;
            console.log(`FAIL the check misses a broken ${what}`);
        } else {
            ++passed;
            console.log(`ok   a broken ${what} is caught`);
        }
    }
}
for (const image of images)
    writeFileSync(join(work, `${image.name}.png`), png(image.width, image.height, image.texel, image.channels));
let checkedBroken = false, checkedBc3 = false, checkedCube = false;
for (const c of cases) {
    const name = `${c.name}_${c.format}${c.srgb ? '_srgb' : ''}${c.mips ? '_mips' : ''}${c.zstd ? `_zstd${c.zstd}` : ''}`;
    const args = ['compress', ...(c.inputs || [c.name]).map((i) => join(work, `${i}.png`)), ...(c.flags || []), '-f',
                  c.format, '-q', ...(c.srgb ? ['--srgb'] : []), ...(c.mips ? ['--mipmaps'] : [])];
    execFileSync(tool, [...toolArgs, ...args, '-o', join(work, `${name}.ktx2`), ...(c.zstd ? ['--zstd', String(c.zstd)] : [])]);
    execFileSync(tool, [...toolArgs, ...args, '-o', join(work, `${name}.dds`)]);
    const file = readFileSync(join(work, `${name}.ktx2`)), dds = readFileSync(join(work, `${name}.dds`));
    const found = differences(c, file, dds);
    if (found.length) {
        ++failed;
        console.log(`FAIL ${name}:\n  ${found.join('\n  ')}`);
    } else {
        ++passed;
        console.log(`ok   ${name}`);
    }
    // A cube map: the face count, and two faces in the other order.
    if (!checkedCube && c.name === 'cube' && !c.zstd) {
        checkedCube = true;
        const level0 = Number(file.readBigUInt64LE(80)), faceBytes = Number(file.readBigUInt64LE(96)) / 6;
        const breakages = {
            'face count': (b) => { b.writeUInt32LE(1, 36); },
            'face order': (b) => {
                const first = Buffer.from(b.subarray(level0, level0 + faceBytes));
                b.copy(b, level0, level0 + faceBytes, level0 + 2 * faceBytes);
                first.copy(b, level0 + faceBytes);
            },
        };
        expectCaught(c, file, dds, breakages);
    }
    // BC3's descriptor: a colour sample where its alpha belongs, the halves in the other order.
    if (!checkedBc3 && c.format === 'bc3' && c.srgb && !c.zstd) {
        checkedBc3 = true;
        const sample0 = file.readUInt32LE(48) + 4 + 24;
        const breakages = {
            'BC3 alpha channel': (b) => { b[sample0 + 3] = 0x10; },
            'BC3 alpha in sRGB': (b) => { b[sample0 + 3] = 15; },
            'BC3 sample order': (b) => { b.writeUInt16LE(64, sample0); b.writeUInt16LE(0, sample0 + 16); },
        };
        expectCaught(c, file, dds, breakages);
    }
    // The comparison must see a broken descriptor, a broken level and a misplaced level.
    if (!checkedBroken && c.mips && !c.zstd && c.srgb && c.format === 'bc7' && c.channels === 3) {
        checkedBroken = true;
        const dfdOffset = file.readUInt32LE(48);
        const breakages = {
            'transfer function': (b) => { b[dfdOffset + 4 + 8 + 2] = 1; },
            'colour model': (b) => { b[dfdOffset + 4 + 8] = 128; },
            'level byte': (b) => { b[Number(b.readBigUInt64LE(80))] ^= 1; },
            'vkFormat': (b) => { b.writeUInt32LE(145, 12); },
            'level order': (b) => { b.writeBigUInt64LE(b.readBigUInt64LE(80) + 16n, 80 + 24); },
            'swizzle': (b) => { b[b.indexOf('KTXswizzle') + 14] = 'a'.charCodeAt(0); },   // rgb1 -> rgba
        };
        expectCaught(c, file, dds, breakages);
    }
}
if (!checkedBroken || !checkedBc3 || !checkedCube) {
    ++failed;
    console.log('FAIL no case exercised the broken copies');
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
