// A pool's worker under Node.js (worker_threads).
import { parentPort } from 'node:worker_threads';
import { serve } from './serve.js';

serve({
  post(message, transfer) { parentPort.postMessage(message, transfer); },
  onMessage(handler) { parentPort.on('message', handler); },
});
