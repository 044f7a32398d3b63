'use strict';
// CommonJS callers: the ES module's functions, loaded on first use (every one of them returns a
// promise, so nothing is lost by the asynchronous load).
const load = () => import('./node.js');

exports.encode = async (...args) => (await load()).encode(...args);
exports.encodeBC1 = async (...args) => (await load()).encodeBC1(...args);
exports.encodeBC5 = async (...args) => (await load()).encodeBC5(...args);
exports.encodeBC7 = async (...args) => (await load()).encodeBC7(...args);
exports.compressTexture = async (...args) => (await load()).compressTexture(...args);
exports.compressTextureFile = async (...args) => (await load()).compressTextureFile(...args);
exports.createEncoder = async (...args) => (await load()).createEncoder(...args);
exports.createTextureEncoder = async (...args) => (await load()).createTextureEncoder(...args);
exports.createPool = async (...args) => (await load()).createPool(...args);
