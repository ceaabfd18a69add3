// What a page shows, read from its document: the run, as both pages mark
// it up (web/shared: run_section.html, output_view.js, source_view.js),
// once for every test file; and beside it
// small readers of what one page alone has.
//
// A reader is a function run in the page (serialised, as tab.evaluate
// runs it: it sees nothing of this module) that returns an object.
// readMarkup(tab, ...readers) runs them together, in one evaluation, so
// that all they say is of one moment, and returns their fields in one.
//
//   runMarkup         the run: state, hash, output, problem, status, the
//                     compiler's message, whether the steps show, what it
//                     wrote to standard error, the files it left (each
//                     heading and text) and the paths it could not open; and
//                     the source's lines
//                     as either page shows them (the one-file page's
//                     source, the site's editor), with the one marked
//                     current, those the program's edits changed, and
//                     those the compiler's errors are on
//   onePageMarkup     the one-file page's choice of program, and what to
//                     notice
//   siteMarkup        the site: its runs, the compiler's and the run's
//                     state, whether the editor is read-only, the focus,
//                     the notices, the shared link
//   siteLoadingMarkup the site's bar of the compiler's loading
//   traceMarkup       the step of the trace shown: each frame, innermost
//                     first, with its variables and their boxes (address,
//                     value, bytes, what a pointer points at), the
//                     arrows, the step's text form, the output's newest
//                     line, and the slider
//   lastStep          reads nothing: moves the slider to the run's last
//                     step first, as the learner would, where a trace is
//                     shown, so that the readers after it see the output
//                     whole

export function readMarkup(tab, ...readers) {
    const calls = readers.map((reader) => `(${reader.toString()})()`).join(', ');
    return tab.evaluate(new Function(`return Object.assign({}, ${calls});`));
}

export function runMarkup() {
    const byId = (id) => document.getElementById(id);
    const textOf = (element) => (element ? element.textContent : null);
    // The source's lines: the one-file page's, each as it reads, without
    // the words for a screen reader ("Changed: ") or its line end; or the
    // lines the site's editor has drawn (for the lesson's length, all).
    const editor = byId('editor')?.shadowRoot ?? null;
    const source = [
        ...[...document.querySelectorAll('#program-source .source-line')].map((line) => ({
            text: [...line.childNodes]
                .filter((node) => !node.classList?.contains('visually-hidden'))
                .map((node) => node.textContent)
                .join('')
                .replace(/\n$/, ''),
            marks: ['current', 'changed'].filter((mark) => line.classList.contains(mark)),
        })),
        ...[...(editor?.querySelectorAll('.cm-line') ?? [])].map((line) => ({
            text: line.textContent,
            marks: ['current', 'changed', 'error'].filter((mark) =>
                line.classList.contains(mark === 'current' ? 'cm-step-line' : `cm-${mark}-line`),
            ),
        })),
    ].map((line, i) => ({ line: i + 1, ...line }));
    const marked = (mark) => source.filter(({ marks }) => marks.includes(mark));
    return {
        state: document.documentElement.dataset.state ?? null,
        hash: window.location.hash,
        output: byId('output').textContent,
        problem: byId('problem').hidden ? null : textOf(byId('problem')),
        status: textOf(byId('status')),
        compilerMessage: byId('compiler').hidden ? null : textOf(byId('compiler-message')),
        errors: byId('errors').hidden ? null : textOf(byId('error-output')),
        files: byId('files').hidden
            ? null
            : [...document.querySelectorAll('#file-list .file')].map((file) => ({
                  heading: textOf(file.querySelector('h4')),
                  text: textOf(file.querySelector('pre')),
              })),
        refusedPaths: [...document.querySelectorAll('#file-list .refused-paths li')].map(textOf),
        controlsShown: byId('controls').checkVisibility(),
        sourceLines: source.map(({ text }) => text),
        // The line the step is at.
        currentSource: marked('current').map(({ text }) => text),
        // By number, from 1, and text.
        changedSource: marked('changed').map(({ line, text }) => ({ line, text })),
        errorSource: marked('error').map(({ text }) => text),
    };
}

export function onePageMarkup() {
    return {
        program: document.documentElement.dataset.program ?? null,
        chosen: document.querySelector('#program-choice input:checked')?.value ?? null,
        notice: document.getElementById('notice').textContent,
    };
}

export function siteMarkup() {
    const byId = (id) => document.getElementById(id);
    const textOf = (element) => (element ? element.textContent : null);
    const editor = byId('editor').shadowRoot;
    const { dataset } = document.documentElement;
    return {
        runs: Number(dataset.runs ?? 0),
        compiler: dataset.compiler ?? null,
        compilerState: textOf(byId('compiler-state')),
        runState: textOf(byId('run-state')),
        notice: textOf(byId('notice')),
        edited: textOf(byId('edited')),
        readOnly: editor.querySelector('.cm-content')?.getAttribute('aria-readonly') ?? null,
        // The editor's own text, or the id of what else has the focus.
        focus:
            document.activeElement?.id === 'editor' && editor.activeElement?.classList.contains('cm-content')
                ? 'the editor'
                : (document.activeElement?.id ?? null),
        shareLink: byId('share').hidden ? null : byId('share-link').value,
    };
}

export function siteLoadingMarkup() {
    const bar = document.getElementById('compiler-progress');
    return {
        loadingShown: document.getElementById('compiler-loading').checkVisibility(),
        loaded: bar.value,
        toLoad: bar.max,
        fetched: document.getElementById('compiler-fetched').textContent,
    };
}

// The rows of one listing in the output, by their fixed text: what each
// printed after " = ".
export function listing(output, prefix) {
    return output
        .split('\n')
        .filter((line) => line.startsWith(prefix))
        .map((line) => line.slice(line.indexOf(' = ') + 3));
}

export function lastStep() {
    const slider = document.getElementById('step-slider');
    if (slider.checkVisibility() && slider.value !== slider.max) {
        slider.value = slider.max;
        slider.dispatchEvent(new Event('input'));
    }
    return {};
}

export function traceMarkup() {
    const byId = (id) => document.getElementById(id);
    const textOf = (element) => (element ? element.textContent : null);
    const map = byId('trace-map');
    const cellOf = (cell) => ({
        place: cell.dataset.place,
        address: textOf(cell.querySelector('.address')),
        value: textOf(cell.querySelector('.value')),
        bytes: [...cell.querySelectorAll('.byte')].map(textOf).join(' '),
        target: textOf(cell.querySelector('.pointer-target'))?.trim() ?? null,
        pointsTo: cell.querySelector('.pointer-target')?.dataset.pointsTo ?? null,
        label: textOf(cell.querySelector('.past-end-label')),
        changed: cell.classList.contains('changed'),
        written: cell.classList.contains('written'),
        read: cell.classList.contains('read'),
        indeterminate: textOf(cell.querySelector('.indeterminate')),
        pointedAt: cell.classList.contains('pointed-at'),
        pastEnd: cell.closest('.past-end') !== null,
        stray: cell.closest('.past-end.stray') !== null,
    });
    const slider = byId('step-slider');
    return {
        traceShown: byId('trace-picture').checkVisibility(),
        frames: [...map.querySelectorAll('.frame')].map((frame) => ({
            name: frame.dataset.frame,
            innermost: frame.classList.contains('innermost'),
            variables: [...frame.querySelectorAll(':scope > .variables > .variable')].map((variable) => ({
                name: variable.dataset.name,
                type: textOf(variable.querySelector('.variable-type')),
                set: !variable.classList.contains('unset'),
                cells: [...variable.querySelectorAll('.cell')].map(cellOf),
            })),
        })),
        arrows: [...map.querySelectorAll('.arrow-path')].map((path) => ({
            from: path.dataset.from,
            to: path.dataset.to,
        })),
        stepText: [...byId('step-text').children].map(textOf),
        newest: textOf(byId('output').querySelector('.output-line.current'))?.replace(/\n$/, '') ?? null,
        traceNote: byId('trace-note').hidden ? null : textOf(byId('trace-note')),
        slider: { value: Number(slider.value), max: Number(slider.max), text: slider.getAttribute('aria-valuetext') },
    };
}
