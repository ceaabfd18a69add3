// The trace view's test page: a run recorded in Node (its trace, source
// and output, in #trace-run) shown through the same run section the pages
// use, with the same stepper, source view and fragment: `#step=N` from 1.

import { highlightSourceLine, showSource } from '../../web/run_section/source_view.js';
import { createRunSection } from '../../web/run_section/states.js';
import { stepOfFragment } from '../../web/run_section/step_fragment.js';
import { traceFromJson } from './trace_fixture.mjs';

const byId = (id) => document.getElementById(id);

function main() {
    const { trace, source, output } = JSON.parse(byId('trace-run').textContent, (key, value) =>
        key === 'trace' ? traceFromJson(value) : value,
    );
    const code = byId('program-source');
    showSource(code, source);
    const section = createRunSection();
    const markLine = (line) => highlightSourceLine(code, line - 1);
    section.traced({ trace, source, output, failure: '' }, markLine, stepOfFragment(window.location.hash));
    window.addEventListener('hashchange', () => section.goTo(stepOfFragment(window.location.hash)));
}

try {
    main();
} catch (error) {
    document.documentElement.dataset.state = 'failed';
    byId('status').textContent = `The page failed: ${error.message}`;
    throw error;
}
