// Runs a prepared trace in a thread of its own, as the site's run worker
// will, and posts the trace the moment a cap stops its recording: the
// program itself never ends, and the test stops this thread. With
// `parts`, it posts too, as the run worker does, each part of the trace
// as it is handed out ({ part }), a part every `parts` ms.

import { parentPort, workerData } from 'node:worker_threads';

import { runTraced } from '../../web/trace/run.js';

const { prepared, parts = null } = workerData;
const handedOut =
    parts === null
        ? {}
        : { stopAfterMs: 60000, partEveryMs: parts, onPart: (part) => parentPort.postMessage({ part }) };
await runTraced(prepared, { onFull: (trace) => parentPort.postMessage(trace), ...handedOut });
