// Where the learner's code stands once the trace is full: its steps then
// call their hook only now and then, and each keeps its place in the
// module's global (recording_flag.js), which this reads for the top frame
// whenever a fault must say its line, and sets back to the caller's place
// as a frame returns. While the trace records, the steps' hooks keep the
// places themselves, and this does nothing.
//
//   const places = unrecordedSteps(stack)   `stack`: the recorder's, each { place }
//   places.use(exports)    the module's exports: its flag and place, where it has them
//   places.stop()          the trace is full: the flag cleared
//   places.now()           the top frame's place brought up to date
//   places.left()          a frame has returned (and been popped)

import { PLACE_NOW, RECORDING_FLAG } from './hooks.js';

export function unrecordedSteps(stack) {
    let flag = null;
    let place = null;
    let stopped = false;
    return {
        use(exports = {}) {
            [flag, place] = [exports[RECORDING_FLAG] ?? null, exports[PLACE_NOW] ?? null];
            if (flag === null || place === null) [flag, place] = [null, null];
        },
        stop() {
            stopped = true;
            if (flag === null) return;
            flag.value = 0;
            place.value = stack.at(-1)?.place ?? -1;
        },
        now() {
            if (!stopped || place === null || place.value < 0 || stack.length === 0) return;
            stack.at(-1).place = place.value;
        },
        left() {
            if (stopped && place !== null && stack.length > 0) place.value = stack.at(-1).place;
        },
    };
}
