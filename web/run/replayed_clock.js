// The clocks of one attempt's runs: each run that the site makes again
// from the start (a program given more input, standard_input.js) reads
// the clocks as the run before it read them, reading for reading, so
// that a program that seeds its random numbers from the time, or times
// itself, goes the same way up to where the run before it ended. Past
// the readings recorded, the clocks run on from the last of them: never
// back, as a new worker's monotonic clock starts again near 0.

// `readings`: [id, nanoseconds] in the order the run before read them
// ([] for an attempt's first run). `clock(id, now)` answers
// clock_time_get (wasi.js's createWasi), `now()` the clock's live reading;
// `readings` gives this run's, for the next.
export function createReplayedClock(readings = []) {
    const read = [];
    let replaying = true;
    const last = new Map(readings.map(([id, time]) => [id, time]));
    const shift = new Map();
    return {
        clock(id, now) {
            const recorded = readings[read.length];
            let time;
            if (replaying && recorded !== undefined && recorded[0] === id) {
                time = recorded[1];
            } else {
                replaying = false;
                const live = now();
                if (!shift.has(id)) shift.set(id, last.has(id) && last.get(id) > live ? last.get(id) - live : 0n);
                time = live + shift.get(id);
            }
            read.push([id, time]);
            return time;
        },
        get readings() {
            return read;
        },
    };
}
