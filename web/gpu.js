// The GPU side of the page, in WebGL2: the browser's decoded image read back texel for texel,
// and compressed blocks uploaded as a compressed texture, decoded by the GPU and read back.
// Every read renders one triangle covering a framebuffer of the image's size; the fragment
// shader fetches texel (x, y) for pixel (x, y) with texelFetch, so nothing is filtered,
// blended or rounded on the way (the textures also sample NEAREST). Row 0 of a texture is the
// image's top row and row 0 of readPixels is framebuffer row 0, so the texels come back top row
// first, as the encoder takes them.
import { blocksOf, textureFormat } from './formats.js';

const VERTEX = `#version 300 es
void main() {
  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision highp float;
uniform highp sampler2D source;
uniform bool opaque;
out vec4 colour;
void main() {
  colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
  if (opaque) colour.a = 1.0;
}`;

export class GpuError extends Error {
  constructor(message) {
    super(message);
    this.name = 'GpuError';
  }
}

export class Gpu {
  #gl;
  #program;
  #vertexArray;
  #extensions = new Map();

  /** @param {HTMLCanvasElement | OffscreenCanvas} [canvas] never shown: every draw goes to a framebuffer */
  constructor(canvas = globalThis.document ? document.createElement('canvas') : new OffscreenCanvas(1, 1)) {
    const gl = canvas.getContext('webgl2', { antialias: false, depth: false, stencil: false, premultipliedAlpha: false });
    if (!gl) throw new GpuError('this browser has no WebGL2');
    this.#gl = gl;
    this.#program = link(gl, VERTEX, FRAGMENT);
    this.#vertexArray = gl.createVertexArray();
  }

  /** The GPU's name as the browser tells it (the unmasked renderer where it is exposed). */
  get renderer() {
    const gl = this.#gl;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  }

  get maxSize() {
    const gl = this.#gl;
    return Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), gl.getParameter(gl.MAX_RENDERBUFFER_SIZE));
  }

  /** The WebGL enum of a format in a colour space, or null when this GPU has no such texture. */
  compressedFormat(format, colourSpace) {
    const wanted = textureFormat(format, colourSpace);
    if (!wanted) return null;
    const extension = this.#extension(wanted.extension);
    return extension?.[wanted.format] ?? null;
  }

  /** Why a format cannot be shown in a colour space, or null when it can. */
  missing(format, colourSpace) {
    const wanted = textureFormat(format, colourSpace);
    if (!wanted) return `${format.label} has no sRGB form`;
    return this.compressedFormat(format, colourSpace) === null ? `this browser's WebGL2 has no ${wanted.extension}` : null;
  }

  /**
   * The texels of a decoded image (an ImageBitmap made with premultiplyAlpha 'none' and
   * colorSpaceConversion 'none'), as they are: uploaded unpremultiplied and unconverted, RGBA8.
   */
  readImage(image) {
    const gl = this.#gl;
    const { width, height } = image;
    this.#checkSize(width, height);
    const texture = gl.createTexture();
    try {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, image);
      this.#check('uploading the image');
      return this.#read(texture, gl.RGBA8, width, height, null);
    } finally {
      gl.deleteTexture(texture);
    }
  }

  /**
   * Uploads blocks (block-row-major, covering width x height with the edge blocks padded) as a
   * compressed texture of the format in the colour space, and reads back what the GPU decodes:
   * width x height RGBA8 texels. An sRGB texture is drawn into an sRGB framebuffer, so the
   * texels come back sRGB-encoded like the image they were made from. opaque: the texture is
   * of an image without alpha, sampled with alpha 1 as an engine samples one marked opaque
   * (BC7 may store 254 for 255).
   */
  decode(format, colourSpace, blocks, width, height, { opaque = false } = {}) {
    const gl = this.#gl;
    const internal = this.compressedFormat(format, colourSpace);
    if (internal === null) throw new GpuError(this.missing(format, colourSpace));
    this.#checkSize(width, height);
    const { cols, rows } = blocksOf(width, height);
    if (blocks.length !== cols * rows * format.blockBytes)
      throw new RangeError(`${blocks.length} bytes are not the ${cols}x${rows} blocks of a ${width}x${height} ${format.label} texture`);
    const texture = gl.createTexture();
    try {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      // The texture covers whole blocks; only its top-left width x height texels are read.
      gl.compressedTexImage2D(gl.TEXTURE_2D, 0, internal, 4 * cols, 4 * rows, 0, blocks);
      this.#check(`uploading the ${format.label} blocks`);
      return this.#read(texture, colourSpace === 'srgb' ? gl.SRGB8_ALPHA8 : gl.RGBA8, width, height, { opaque });
    } finally {
      gl.deleteTexture(texture);
    }
  }

  /** draw: null reads the texture itself, else {opaque} draws it into a targetFormat framebuffer. */
  #read(texture, targetFormat, width, height, draw) {
    const gl = this.#gl;
    const framebuffer = gl.createFramebuffer();
    const target = draw ? gl.createRenderbuffer() : null;
    try {
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      if (draw) {
        gl.bindRenderbuffer(gl.RENDERBUFFER, target);
        gl.renderbufferStorage(gl.RENDERBUFFER, targetFormat, width, height);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, target);
      } else {
        // An RGBA8 texture is itself colour-renderable: read it as it is.
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      }
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE)
        throw new GpuError(`a ${width}x${height} framebuffer is not complete on this GPU`);
      if (draw) {
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAX_LEVEL, 0);
        gl.viewport(0, 0, width, height);
        gl.disable(gl.BLEND);
        gl.disable(gl.DITHER);
        gl.useProgram(this.#program);
        gl.bindVertexArray(this.#vertexArray);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.uniform1i(gl.getUniformLocation(this.#program, 'source'), 0);
        gl.uniform1i(gl.getUniformLocation(this.#program, 'opaque'), draw.opaque ? 1 : 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      }
      const texels = new Uint8Array(width * height * 4);
      gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, texels);
      this.#check('reading the texels back');
      return texels;
    } finally {
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(framebuffer);
      if (target) gl.deleteRenderbuffer(target);
    }
  }

  #extension(name) {
    if (!this.#extensions.has(name)) this.#extensions.set(name, this.#gl.getExtension(name));
    return this.#extensions.get(name);
  }

  #checkSize(width, height) {
    const max = this.maxSize;
    if (width < 1 || height < 1 || width > max || height > max)
      throw new GpuError(`a ${width}x${height} image is larger than this GPU's ${max}x${max} textures`);
  }

  #check(what) {
    const gl = this.#gl;
    const error = gl.getError();
    if (error === gl.CONTEXT_LOST_WEBGL || gl.isContextLost()) throw new GpuError(`the WebGL2 context was lost ${what}`);
    if (error !== gl.NO_ERROR) throw new GpuError(`WebGL2 error 0x${error.toString(16)} ${what}`);
  }
}

function link(gl, vertex, fragment) {
  const program = gl.createProgram();
  for (const [type, source] of [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
      throw new GpuError(`a shader did not compile: ${gl.getShaderInfoLog(shader)}`);
    gl.attachShader(program, shader);
    gl.deleteShader(shader);
  }
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS))
    throw new GpuError(`the shaders did not link: ${gl.getProgramInfoLog(program)}`);
  return program;
}
