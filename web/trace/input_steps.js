// What a recorded trace says of the program's standard input, for the
// site, which gives a program its input: per step, how many bytes of it
// had been read by then, and the step's line. The rest of the trace is
// step_state.js's to read; these two columns are all the input needs.
//
//   const steps = inputSteps(trace)
//   steps.count        how many steps were recorded
//   steps.lineAt(k)    step k's line, from 0
//   steps.readBy(k)    the bytes of standard input read before step k ran
//   steps.capped       whether a cap, or a Stop, cut the recording before the
//                      run ended: its last step is then not where the run ended

export function inputSteps(trace) {
    const { count, line, input } = trace.steps;
    const capped = trace.capped.steps || trace.capped.bytes || trace.stopped === true;
    return { count, capped, lineAt: (k) => line[k], readBy: (k) => input[k] };
}
