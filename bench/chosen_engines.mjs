// The engines a benchmark measures: those ENGINES names (e.g.
// ENGINES=firefox,webkit), else `defaults`; each that cannot run here is
// said to be not measured, with the reason, and left out.

import { env } from 'node:process';

import { ENGINES, whyUnavailable } from '../tests/browser/engines.mjs';

export function chosenEngines(defaults = ENGINES) {
    const names = env.ENGINES ? env.ENGINES.split(',') : defaults;
    return names.filter((name) => {
        const why = whyUnavailable(name);
        if (why !== null) console.log(`${name}: not measured: ${why}`);
        return why === null;
    });
}
