// The page: images in, settings, the encode, the GPU's decode and the figures, and the texture
// file to download. The body's data-state (idle, busy, ready, error) and data-run (results shown
// so far) tell a script driving the page when a result is up; currentResult() hands it over.
import { compressFile, encodeImage } from './encoding.js';
import { FORMATS, blocksOf, formatOf, measuredChannels, textureFormat } from './formats.js';
import { Gpu } from './gpu.js';
import { readImage, thumbnail } from './images.js';
import { measureError, psnr, psnrOver } from './metrics.js';
import { Panes } from './view.js';

const $ = (id) => document.getElementById(id);
const CHANNEL_NAMES = ['R', 'G', 'B', 'A'];

const state = {
  images: [],         // { name, bytes, status: 'reading' | 'ready' | 'failed', error, image, item }
  selected: null,
  format: 'bc7',
  colourSpace: 'linear',
  solidThreshold: 0,
  mipmaps: false,     // the file's: the full chain, or the full-size level only
  mipFilter: 'kaiser',
  container: 'dds',
  zstd: 0,            // KTX2's Zstandard level, 0 none
  view: 'colour',
  result: null,
  runs: 0,
  pending: 0,         // the last run asked for: older ones are dropped when they finish
};

let gpu = null, gpuProblem = null;
try {
  gpu = new Gpu();
} catch (error) {
  gpuProblem = error.message;
}

const panes = new Panes({ source: $('source'), decoded: $('decoded'), readout: $('readout'), legend: $('legend') });

/** The result on screen: what a script driving the page checks. */
export function currentResult() {
  return state.result;
}

// ---- settings ------------------------------------------------------------------------------
function buildFormatChoices() {
  const box = $('formats');
  for (const format of Object.values(FORMATS)) {
    const label = document.createElement('label');
    label.className = 'choice';
    const input = Object.assign(document.createElement('input'), { type: 'radio', name: 'format', value: format.id });
    input.checked = format.id === state.format;
    const text = document.createElement('span');
    text.innerHTML = `<b>${format.label}</b> <small>${format.summary}; ${format.use}</small>`;
    label.append(input, text);
    box.append(label);
  }
}

function effectiveColourSpace() {
  return formatOf(state.format).srgb ? state.colourSpace : 'linear';
}

function syncSettings() {
  const format = formatOf(state.format);
  const srgb = document.querySelector('input[name="colourSpace"][value="srgb"]');
  srgb.disabled = !format.srgb;
  for (const input of document.querySelectorAll('input[name="colourSpace"]'))
    input.checked = input.value === effectiveColourSpace();
  const note = $('colour-note');
  note.hidden = Boolean(format.srgb);
  note.textContent = format.srgb ? '' : `${format.label} stores two channels of data, never colour: always linear.`;
  $('zstd').disabled = state.container !== 'ktx2';
  $('mip-filter').disabled = !state.mipmaps;
  $('download').textContent = `Download .${state.container}`;
  const alpha = document.querySelector('[data-view="alpha"]');
  alpha.disabled = !(format.channels & 0b1000);
  if (alpha.disabled && state.view === 'alpha') setView('colour');
}

function setView(view) {
  state.view = view;
  for (const button of document.querySelectorAll('[data-view]')) button.setAttribute('aria-pressed', String(button.dataset.view === view));
  if (state.result) showResult(state.result);
}

function bindSettings() {
  $('settings').addEventListener('change', (event) => {
    const { name, value } = event.target;
    if (name === 'format') state.format = value;
    else if (name === 'colourSpace') state.colourSpace = value;
    else if (name === 'mipmaps' || name === 'mipFilter' || name === 'container' || name === 'zstd') {
      // The file's settings alone: the view stays as it is.
      if (name === 'zstd') {
        const n = Number(value);
        if (!event.target.checkValidity() || !Number.isInteger(n)) return;
        state.zstd = n;
      } else {
        state[name] = name === 'mipmaps' ? value === 'full' : value;
      }
      syncSettings();
      return;
    } else if (name === 'solidThreshold') {
      const input = event.target;
      const n = Number(value);
      if (!input.checkValidity() || !Number.isInteger(n)) return;
      state.solidThreshold = n;
    } else return;
    syncSettings();
    run();
  });
  $('settings').addEventListener('submit', (event) => event.preventDefault());
  $('download').addEventListener('click', download);
  for (const button of document.querySelectorAll('[data-view]')) button.addEventListener('click', () => setView(button.dataset.view));
  for (const button of document.querySelectorAll('[data-zoom]')) {
    button.addEventListener('click', () => {
      for (const other of document.querySelectorAll('[data-zoom]')) other.setAttribute('aria-pressed', String(other === button));
      panes.zoom = button.dataset.zoom;
    });
  }
}

// ---- images in -----------------------------------------------------------------------------
function describeBytes(bytes) {
  return bytes < 1024 ? `${bytes} B` : bytes < 1 << 20 ? `${(bytes / 1024).toFixed(1)} KiB` : `${(bytes / (1 << 20)).toFixed(2)} MiB`;
}

function listItem(entry) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  const picture = document.createElement('canvas');
  picture.width = picture.height = 1;
  const name = Object.assign(document.createElement('span'), { className: 'name', textContent: entry.name, title: entry.name });
  const meta = Object.assign(document.createElement('span'), { className: 'meta', textContent: 'reading…' });
  button.append(picture, name, meta);
  button.addEventListener('click', () => select(entry));
  item.append(button);
  entry.item = { item, button, picture, meta };
  return item;
}

function updateItem(entry) {
  const { item, button, meta } = entry.item;
  item.classList.toggle('failed', entry.status === 'failed');
  button.setAttribute('aria-current', String(entry === state.selected));
  if (entry.status === 'failed') meta.textContent = entry.error;
  else if (entry.status === 'ready')
    meta.textContent = `${entry.image.kind} · ${entry.image.width} × ${entry.image.height} · ${describeBytes(entry.bytes)}`;
}

async function addFiles(files) {
  const entries = [...files].map((file) => ({ name: file.name || 'pasted image', bytes: file.size, file, status: 'reading' }));
  if (entries.length === 0) return;
  for (const entry of entries) {
    state.images.push(entry);
    $('images').append(listItem(entry));
  }
  select(entries[0]);
  for (const entry of entries) {
    try {
      entry.image = await readImage(entry.file, gpu);
      entry.status = 'ready';
      const picture = thumbnail(entry.image.bitmap);
      entry.item.picture.replaceWith(picture);
      entry.item.picture = picture;
      entry.image.bitmap.close();
      delete entry.image.bitmap;
    } catch (error) {
      entry.status = 'failed';
      entry.error = error.message;
    }
    delete entry.file;
    updateItem(entry);
    if (entry === state.selected) run();
  }
}

function select(entry) {
  const previous = state.selected;
  state.selected = entry;
  if (previous) updateItem(previous);
  updateItem(entry);
  if (entry.status !== 'reading') run();
  else setStatus(`Reading ${entry.name}…`);
}

function bindDrops() {
  $('files').addEventListener('change', (event) => {
    addFiles(event.target.files);
    event.target.value = '';
  });
  let depth = 0;
  const dragging = (on) => document.body.classList.toggle('dragging', on);
  document.addEventListener('dragenter', (event) => { event.preventDefault(); ++depth; dragging(true); });
  document.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; dragging(false); } });
  document.addEventListener('dragover', (event) => { event.preventDefault(); event.dataTransfer.dropEffect = 'copy'; });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    dragging(false);
    addFiles(event.dataTransfer.files);
  });
  document.addEventListener('paste', (event) => {
    const files = [...(event.clipboardData?.files ?? [])];
    if (files.length) addFiles(files);
  });
}

// ---- a run: encode, decode on the GPU, measure -----------------------------------------------
function setState(name) {
  document.body.dataset.state = name;
}

function setStatus(text, isError = false) {
  const status = $('status');
  status.textContent = text;
  status.classList.toggle('error', isError);
}

async function run() {
  const entry = state.selected;
  if (!entry) return;
  const ticket = ++state.pending;
  if (entry.status === 'failed') {
    showNothing(`${entry.name}: ${entry.error}.`);
    setState('error');
    setStatus(`${entry.name}: ${entry.error}`, true);
    return;
  }
  if (entry.status !== 'ready') return;
  const format = formatOf(state.format), colourSpace = effectiveColourSpace(), solidThreshold = state.solidThreshold;
  const { image } = entry;
  setState('busy');
  setStatus(`Encoding ${entry.name} to ${format.label}…`);
  try {
    const encoded = await encodeImage(format, image, solidThreshold);
    if (ticket !== state.pending) return;
    let decoded = null, problem = gpuProblem;
    if (gpu) {
      problem = gpu.missing(format, colourSpace);
      if (!problem) decoded = gpu.decode(format, colourSpace, encoded.blocks, image.width, image.height, { opaque: image.opaque });
    }
    const mask = measuredChannels(format, image.opaque);
    const result = {
      name: entry.name, width: image.width, height: image.height, format: format.id, colourSpace, solidThreshold,
      blocks: encoded.blocks, milliseconds: encoded.milliseconds, where: encoded.where,
      source: image.rgba, decoded, mask, gpuProblem: problem,
      error: decoded ? measureError(image.rgba, decoded) : null,
    };
    result.psnr = result.error ? psnrOver(result.error, mask) : null;
    state.result = result;
    showResult(result);
    setStatus(problem ? `The GPU view is not available: ${problem}.` : '');
    state.runs += 1;
    document.body.dataset.run = String(state.runs);
    setState('ready');
  } catch (error) {
    if (ticket !== state.pending) return;
    showNothing(`${entry.name}: ${error.message}.`);
    setState('error');
    setStatus(`${entry.name}: ${error.message}`, true);
  }
}

// ---- the file -------------------------------------------------------------------------------
/** The texture file of the image on screen at the current settings, saved by the browser. */
async function download() {
  const entry = state.selected;
  if (!state.result || entry?.status !== 'ready') return;
  const button = $('download');
  const settings = {
    format: formatOf(state.format), colourSpace: effectiveColourSpace(), solidThreshold: state.solidThreshold,
    mipmaps: state.mipmaps, mipFilter: state.mipFilter, container: state.container, zstd: state.zstd,
  };
  const name = `${entry.name.replace(/\.[^.]*$/, '') || 'texture'}.${settings.container}`;
  button.disabled = true;
  setStatus(`Writing ${name}…`);
  try {
    const file = await compressFile(entry.image, settings);
    const url = URL.createObjectURL(new Blob([file], { type: 'application/octet-stream' }));
    const link = Object.assign(document.createElement('a'), { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
    const levels = settings.mipmaps ? 'full mipmap chain' : 'one level';
    setStatus(`${name}: ${describeBytes(file.length)}, ${settings.format.label}, ${levels}` +
              (settings.container === 'ktx2' && settings.zstd > 0 ? `, Zstandard level ${settings.zstd}` : ''));
  } catch (error) {
    setStatus(`${name}: ${error.message}`, true);
  } finally {
    button.disabled = !state.result;
  }
}

/** No result: the panes empty, a message in their place. */
function showNothing(message) {
  $('download').disabled = true;
  state.result = null;
  panes.clear();
  $('stats').replaceChildren();
  $('empty').firstElementChild.textContent = message;
  $('empty').hidden = false;
}

function formatDb(value) {
  return value === Infinity ? '∞ (no error)' : `${value.toFixed(2)} dB`;
}

function showResult(result) {
  const format = formatOf(result.format);
  $('empty').hidden = true;
  $('download').disabled = false;
  panes.show(result, state.view);
  const kept = format.id === 'bc5' ? 'red and green' : result.mask & 0b1000 ? 'RGBA' : 'RGB';
  $('source-caption').textContent = `Source (${kept}: what ${format.label} stores)`;
  $('decoded-caption').textContent = !result.decoded ? 'Decoded by the GPU: not available'
    : state.view === 'error' ? "Error of the GPU's decode" : 'Decoded by the GPU';
  const shownAs = textureFormat(format, result.colourSpace)?.format ?? '';
  $('decoded-format').textContent = result.decoded ? shownAs : '';
  $('decoded-format').title = result.decoded ? `uploaded as ${shownAs}` : '';

  const { cols, rows } = blocksOf(result.width, result.height);
  const texels = result.width * result.height;
  const lines = [
    ['Image', `${result.name}`, `${result.width} × ${result.height}, ${texels.toLocaleString('en')} texels`],
    ['Texture', `${format.label}, ${result.colourSpace === 'srgb' ? 'sRGB' : 'linear'}`,
     `${(cols * rows).toLocaleString('en')} blocks, ${describeBytes(result.blocks.length)} (RGBA8: ${describeBytes(texels * 4)})`],
    ['Encode', `${result.milliseconds.toFixed(1)} ms`,
     `${(texels / result.milliseconds / 1000).toFixed(1)} MPix/s on ${result.where}, solid threshold ${result.solidThreshold}`],
  ];
  if (result.error) {
    const channels = CHANNEL_NAMES.filter((_, c) => result.mask & (1 << c));
    const perChannel = channels.map((name) => {
      const c = CHANNEL_NAMES.indexOf(name);
      const db = psnr(result.error.mse[c]);
      return `${name} ${db === Infinity ? '∞' : db.toFixed(2)}`;
    }).join('  ');
    const largest = channels.map((name) => `${name} ${result.error.maxError[CHANNEL_NAMES.indexOf(name)]}`).join('  ');
    lines.push(['PSNR', formatDb(result.psnr), `${channels.join('')}, from the GPU's texels: ${perChannel}`]);
    lines.push(['Largest error', largest, '']);
  }
  const stats = $('stats');
  stats.replaceChildren();
  for (const [term, value, detail] of lines) {
    const dt = Object.assign(document.createElement('dt'), { textContent: term });
    const dd = document.createElement('dd');
    dd.append(Object.assign(document.createElement('span'), { className: term === 'PSNR' ? 'big' : '', textContent: value }));
    if (detail) dd.append(Object.assign(document.createElement('span'), { className: 'sub', textContent: detail }));
    stats.append(dt, dd);
  }
}

// ---- the GPU box ---------------------------------------------------------------------------
function showGpu() {
  $('renderer').textContent = gpu ? gpu.renderer : gpuProblem;
  const list = $('support');
  for (const format of Object.values(FORMATS)) {
    for (const colourSpace of format.srgb ? ['linear', 'srgb'] : ['linear']) {
      const problem = gpu ? gpu.missing(format, colourSpace) : gpuProblem;
      const item = document.createElement('li');
      item.textContent = `${format.label} ${colourSpace === 'srgb' ? 'sRGB' : 'linear'}` + (problem ? `: ${problem}` : '');
      item.classList.toggle('missing', Boolean(problem));
      list.append(item);
    }
  }
}

buildFormatChoices();
bindSettings();
bindDrops();
syncSettings();
showGpu();
