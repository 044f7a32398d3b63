// Error measures between two RGBA8 images of the same size, as the tool's compare reports them:
// per channel mean squared error and largest error, PSNR over the channels a format stores,
// and the error heat map on the tool's scale.

/** @returns {{mse: number[], maxError: number[], texels: number}} */
export function measureError(a, b) {
  if (a.length !== b.length || a.length % 4 !== 0) throw new RangeError('images of different sizes');
  const squared = [0, 0, 0, 0], maxError = [0, 0, 0, 0];
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 4; ++c) {
      const e = Math.abs(a[i + c] - b[i + c]);
      squared[c] += e * e;
      if (e > maxError[c]) maxError[c] = e;
    }
  }
  const texels = a.length / 4;
  return { mse: squared.map((s) => (texels ? s / texels : 0)), maxError, texels };
}

/** Peak signal-to-noise ratio in dB for 8-bit data; Infinity for no error. */
export function psnr(mse) {
  return mse <= 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

/** PSNR of the mean MSE of the channels in mask (bit 0 = red). */
export function psnrOver(stats, mask) {
  let sum = 0, n = 0;
  for (let c = 0; c < 4; ++c) {
    if (mask & (1 << c)) {
      sum += stats.mse[c];
      ++n;
    }
  }
  return psnr(n ? sum / n : 0);
}

export const HEAT_STOPS = Object.freeze([0, 4, 8, 16, 32, 64]);
const HEAT_COLOURS = [[0, 0, 0], [0, 0, 255], [0, 255, 0], [255, 255, 0], [255, 0, 0], [255, 255, 255]];
export const HEAT_LEGEND = Object.freeze(HEAT_STOPS.map((stop, i) => ({ error: stop, rgb: HEAT_COLOURS[i] })));

/** The heat map's colour of one error, into rgb[at..at+2]: the stops blended, rounded. */
export function heatColour(error, rgb, at = 0) {
  const last = HEAT_STOPS.length - 1;
  if (error >= HEAT_STOPS[last]) {
    rgb.set(HEAT_COLOURS[last], at);
    return;
  }
  let s = 0;
  while (error >= HEAT_STOPS[s + 1]) ++s;
  const span = HEAT_STOPS[s + 1] - HEAT_STOPS[s], t = error - HEAT_STOPS[s];
  for (let c = 0; c < 3; ++c)
    rgb[at + c] = Math.floor((HEAT_COLOURS[s][c] * (span - t) + HEAT_COLOURS[s + 1][c] * t + (span >> 1)) / span);
}

/** Each texel's largest error over the channels in mask, coloured: opaque RGBA. */
export function heatMap(a, b, mask) {
  const out = new Uint8ClampedArray(a.length);
  for (let i = 0; i < a.length; i += 4) {
    let e = 0;
    for (let c = 0; c < 4; ++c)
      if (mask & (1 << c)) e = Math.max(e, Math.abs(a[i + c] - b[i + c]));
    heatColour(e, out, i);
    out[i + 3] = 255;
  }
  return out;
}
