// Drawing the two panes: the source and the GPU's texels in one of three views (the channels
// the format stores, alpha as grey, the error heat map), at a zoom both panes share, scrolled
// together, with the texel under the pointer read out.
import { HEAT_LEGEND, heatMap } from './metrics.js';

/** What a pane shows of RGBA texels: colour (only the channels kept by mask) or alpha. */
export function shown(rgba, mask, view) {
  const out = new Uint8ClampedArray(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    if (view === 'alpha') {
      out[i] = out[i + 1] = out[i + 2] = rgba[i + 3];
      out[i + 3] = 255;
    } else {
      for (let c = 0; c < 3; ++c) out[i + c] = mask & (1 << c) ? rgba[i + c] : 0;
      out[i + 3] = mask & 0b1000 ? rgba[i + 3] : 255;
    }
  }
  return out;
}

function paint(canvas, texels, width, height) {
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').putImageData(new ImageData(texels, width, height), 0, 0);
}

export class Panes {
  #source; #decoded; #readout; #legend;
  #zoom = 'fit';
  #picture = null;  // { width, height, source, decoded, mask }

  constructor({ source, decoded, readout, legend }) {
    this.#source = source;
    this.#decoded = decoded;
    this.#readout = readout;
    this.#legend = legend;
    for (const item of HEAT_LEGEND) {
      const entry = document.createElement('li');
      const swatch = document.createElement('i');
      swatch.style.background = `rgb(${item.rgb.join(' ')})`;
      entry.append(swatch, item.error === 64 ? '64 or more' : String(item.error));
      legend.append(entry);
    }
    const views = [source.parentElement, decoded.parentElement];
    let syncing = false;
    for (const view of views) {
      view.addEventListener('scroll', () => {
        if (syncing) return;
        syncing = true;
        for (const other of views) if (other !== view) { other.scrollLeft = view.scrollLeft; other.scrollTop = view.scrollTop; }
        requestAnimationFrame(() => { syncing = false; });
      });
    }
    for (const canvas of [source, decoded]) {
      canvas.addEventListener('pointermove', (event) => this.#point(canvas, event));
      canvas.addEventListener('pointerleave', () => { this.#readout.textContent = ''; });
    }
    this.zoom = 'fit';
  }

  set zoom(zoom) {
    this.#zoom = zoom;
    for (const canvas of [this.#source, this.#decoded]) {
      canvas.parentElement.classList.toggle('fit', zoom === 'fit');
      canvas.style.width = zoom === 'fit' || !this.#picture ? '' : `${this.#picture.width * Number(zoom)}px`;
    }
  }

  /**
   * Shows texels (RGBA8, top row first) of width x height: the source and what the GPU decoded
   * (null when it cannot decode the format), in view 'colour', 'alpha' or 'error'.
   */
  show({ width, height, source, decoded, mask }, view) {
    this.#picture = { width, height, source, decoded, mask };
    paint(this.#source, shown(source, mask, view === 'alpha' ? 'alpha' : 'colour'), width, height);
    if (decoded) {
      const texels = view === 'error' ? heatMap(source, decoded, mask) : shown(decoded, mask, view);
      paint(this.#decoded, texels, width, height);
    } else {
      this.#decoded.width = this.#decoded.height = 0;
    }
    this.#legend.hidden = view !== 'error' || !decoded;
    this.zoom = this.#zoom;
  }

  clear() {
    this.#picture = null;
    for (const canvas of [this.#source, this.#decoded]) canvas.width = canvas.height = 0;
    this.#legend.hidden = true;
    this.#readout.textContent = '';
  }

  #point(canvas, event) {
    const p = this.#picture;
    if (!p) return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * p.width);
    const y = Math.floor((event.clientY - box.top) / box.height * p.height);
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    const i = 4 * (y * p.width + x);
    const texel = (rgba) => Array.from(rgba.subarray(i, i + 4)).map((v) => String(v).padStart(3)).join(' ');
    let text = `x ${x}, y ${y} (block ${x >> 2}, ${y >> 2})   source ${texel(p.source)}`;
    if (p.decoded) {
      let error = 0;
      for (let c = 0; c < 4; ++c) if (p.mask & (1 << c)) error = Math.max(error, Math.abs(p.source[i + c] - p.decoded[i + c]));
      text += `   GPU ${texel(p.decoded)}   error ${error}`;
    }
    this.#readout.textContent = text;
  }
}
