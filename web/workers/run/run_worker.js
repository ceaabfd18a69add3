// One run of a compiled program, in two workers of this one script, which
// the page (web/site/runner.js) starts side by side and joins by a
// MessageChannel: the program's own (PROGRAM_WORKER, program.js) runs it,
// and tells the other all it does; the supervisor (SUPERVISOR_WORKER,
// supervisor.js) keeps its time, on a thread that does nothing else, and
// passes on to the page all the program said, then its verdict, in that
// order. A program that never ends cannot freeze the page, which ends the
// program's worker at the supervisor's word; and a quick program is never
// taken for an endless one, however busy the page is.
//
// The page sends the program's worker { module: ArrayBuffer, tables,
// report: MessagePort, input }, `tables` the module's trace's tables (places,
// functions, globals: web/trace/prepare.js's prepareTrace) or null, `input`
// its standard input (program.js's runProgram), and the
// supervisor { program: MessagePort }, the other end, and then, at the
// learner's Stop, { type: 'stop' }. The supervisor
// answers the page with
//   { type: 'started' }                 the program's _start is about to be called
//   { type: 'output', text }            what was printed since the last of these
//   { type: 'errors', text }            what was written to standard error since the
//                                       last of these
//   { type: 'refused', reason }         the module was not run, and why
//   { type: 'finished', run, trace, input }
//                                       run_module.js's run, the trace
//                                       (web/trace/recorder.js's, or null: no tables),
//                                       and its input: { waits, consumed, clock }
//   { type: 'trace-held', steps }       a cap stopped the trace's recording at `steps`
//                                       steps, and the supervisor holds it
//   { type: 'stopped', ms, trace }      the program ran for the time limit, ms: end its
//                                       worker; the trace as far as it was recorded, or null
//   { type: 'stopped', ms, byLearner: true, trace }
//                                       the same, at the page's { type: 'stop' }, after ms:
//                                       the trace a cap handed on, else the one joined
//                                       from its parts (web/trace/part_joiner.js,
//                                       `stopped` true), or null where none holds a step
//   { type: 'failed', message }         the module could not be started
// (the program's worker tells it the same, but for 'stopped', and each
// write's output as it comes, and { type: 'trace', trace } as soon as a cap
// stops the recording: the 'finished' that may follow then has trace null;
// and, while it records, { type: 'trace-part', part } about every 100 ms,
// what was recorded since the part before (web/trace/trace_parts.js), which
// the supervisor keeps for a Stop). The trace's typed arrays, and a
// part's, are transferred, not copied.

import { PROGRAM_WORKER } from '../../run/workers.js';
import { runProgram } from './program.js';
import { supervise } from './supervisor.js';

if (self.name === PROGRAM_WORKER) {
    self.addEventListener(
        'message',
        ({ data }) => runProgram(data.module, data.tables ?? null, data.report, data.input),
        {
            once: true,
        },
    );
} else {
    self.addEventListener('message', ({ data }) => supervise(data.program), { once: true });
}
