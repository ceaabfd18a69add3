// Runs a prepared trace in a thread of its own, as the site's run worker
// will, and posts the trace the moment a cap stops its recording: the
// program itself never ends, and the test stops this thread.

import { parentPort, workerData } from 'node:worker_threads';

import { runTraced } from '../../web/trace/run.js';

await runTraced(workerData.prepared, { onFull: (trace) => parentPort.postMessage(trace) });
