// A pool's worker in a browser (a module Web Worker).
import { serve } from './serve.js';

serve({
  post(message, transfer) { globalThis.postMessage(message, transfer); },
  onMessage(handler) { globalThis.addEventListener('message', (event) => handler(event.data)); },
});
