// Prints, one to a line, each engine that cannot run here and why: for the
// configure log, so that a skipped browser case is no surprise.
//
//     node missing_engines.mjs

import { ENGINES, whyUnavailable } from './engines.mjs';

for (const name of ENGINES) {
    const why = whyUnavailable(name);
    if (why !== null) console.log(`${name}: ${why}`);
}
