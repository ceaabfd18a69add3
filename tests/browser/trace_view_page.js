// The trace view's test page: a run recorded in Node (its trace, source
// and output, in #trace-run) shown through the same seam the pages call,
// with the same stepper, source view and fragment: `#step=N` from 1.

import { createStepper } from '../../web/run_section/stepper.js';
import { highlightSourceLine, showSource } from '../../web/run_section/source_view.js';
import { createTraceView, runSectionParts, showTracePicture, traceStepIndex } from '../../web/step_view/view.js';
import { readTrace } from '../../web/trace/step_state.js';
import { traceFromJson } from './trace_fixture.mjs';

const byId = (id) => document.getElementById(id);

function stepNamed(hash) {
    const step = new URLSearchParams(hash.replace(/^#/, '')).get('step');
    return step !== null && /^\d+$/.test(step) ? Number(step) : null;
}

function main() {
    const { trace, source, output } = JSON.parse(byId('trace-run').textContent, (key, value) =>
        key === 'trace' ? traceFromJson(value) : value,
    );
    showSource(byId('program-source'), source);
    const code = byId('program-source');
    const view = createTraceView(
        readTrace(trace),
        { source, output },
        runSectionParts((line) => highlightSourceLine(code, line - 1)),
    );
    const stepper = createStepper({
        back: byId('back'),
        step: byId('step'),
        lastStep: byId('last-step'),
        slider: byId('step-slider'),
        describe: view.describe,
        onStep(k) {
            history.replaceState(null, '', `#step=${k + 1}`);
            view.show(k);
        },
    });
    byId('controls').hidden = false;
    showTracePicture(true);
    stepper.reset(view.count - 1, traceStepIndex(stepNamed(window.location.hash), view.count));
    window.addEventListener('resize', view.fit);
    window.addEventListener('hashchange', () =>
        stepper.go(traceStepIndex(stepNamed(window.location.hash), view.count)),
    );
    document.documentElement.dataset.state = 'drawn';
}

try {
    main();
} catch (error) {
    document.documentElement.dataset.state = 'failed';
    byId('status').textContent = `The page failed: ${error.message}`;
    throw error;
}
