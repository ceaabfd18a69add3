// The trace view's test pages: each program recorded in Node with the
// site's compiler (tests/trace/trace_setup.mjs), its trace, source and
// output put in trace_view_page.html beside the run section, as the
// builders put it in. Served from the source tree (SOURCE_ROOT) with
// loopback_server.mjs's `pages`, at tests/browser/trace_view/<name>.html.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildAndRunBoth } from '../trace/trace_setup.mjs';
import { traceToJson } from './trace_fixture.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const SOURCE_ROOT = join(here, '..', '..');

function pageWith(run) {
    const section = readFileSync(join(SOURCE_ROOT, 'web', 'run_section', 'run_section.html'), 'utf8').trimEnd();
    // No text in the JSON can close its element.
    const json = JSON.stringify(run).replace(/</g, '\\u003c');
    return readFileSync(join(here, 'trace_view_page.html'), 'utf8')
        .replace('<!-- run section -->', section)
        .replace(
            '<script id="trace-run" type="application/json"></script>',
            `<script id="trace-run" type="application/json">${json}</script>`,
        );
}

// { '/tests/browser/trace_view/<name>.html': html } for each of
// `programs` ({ name: source }).
export async function traceViewPages(programs) {
    const pages = {};
    for (const [name, source] of Object.entries(programs)) {
        const { trace, traced } = await buildAndRunBoth(source);
        pages[`/tests/browser/trace_view/${name}.html`] = pageWith({
            trace: traceToJson(trace),
            source,
            output: traced.stdout,
        });
    }
    return pages;
}
