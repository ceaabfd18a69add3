// A run that carries its trace, shown step by step: the one seam both
// pages call. Each step draws the frames and variables of that moment
// (model.js, picture.js, arrows.js), says them in words (words.js), marks the line, and shows the output as it stood then,
// its newest line marked.
//
//   const view = createTraceView(reader, { source, output, ending, views }, elements)
//                     reader: readTrace(trace), web/trace/step_state.js;
//                     ending: how the run ended, for the note on a cap:
//                     'ended', 'time', 'learner', 'stack' or 'failed'
//                     (web/run_section/run_ending.js);
//                     views: the library's types drawn by what they hold
//                     (library_views.js's LIBRARY_VIEWS), or null
//   view.count        how many steps
//   view.show(k)      shows step k, from 0
//   view.describe(k)  step k in a few words, for the slider
//   view.fit()        draws the arrows again, after the layout changed
//
// elements: { map, text, status, output, note, excerpt } and
// markLine(line, k): marks source line `line` (from 1) as the current one,
// that of step k (the step's words are written by then).
// runSectionParts(markLine) gives them from run_section.html's markup,
// and showTracePicture(visible) shows the trace's picture and its slider, or
// takes them away.

import { showOutput } from './output.js';
import { keepNewestInView } from './output_scroll.js';
import { showExcerpt } from './source_excerpt.js';
import { drawArrows } from './arrows.js';
import { drawTraceStep } from './picture.js';
import { stepModel } from './model.js';
import { stepLines } from './words.js';
import { counted, mebibytes } from '../words/numbers.js';

// The step a link's `#step=N` opens, from 0: N counts from 1, and a step
// past the last opens the last. No step named opens the first.
export function traceStepIndex(step, count) {
    if (step === null || step === undefined || count === 0) return 0;
    return Math.max(0, Math.min(step, count) - 1);
}

// The output as it stood when `written` characters had been written: its
// lines, the newest last, and whether that one has its line end yet; the
// same array at every step that ends on a line end, which output.js
// then redraws only the changes of.
function outputAt(lines, output, written) {
    const before = output.slice(0, written);
    const complete = before.split('\n').length - 1;
    const partial = before.slice(before.lastIndexOf('\n') + 1);
    if (partial === '') return { lines, count: complete, lastEnds: true };
    return { lines: [...lines.slice(0, complete), partial], count: complete + 1, lastEnds: false };
}

// What the program did once a cap stopped its trace, by how its run ended
// (`ending`, as createTraceView takes it).
const RAN_ON = {
    ended: 'The program ran on past it to its end',
    time: 'The program ran on past it until it was stopped at its time limit',
    learner: 'The program ran on past it until you stopped it',
    stack: "The program ran on past it until its calls ran out of the browser's stack",
    failed: 'The program ran on past it until it stopped, as said above',
};

// Who stopped a run from outside before a cap, by how it ended.
const STOPPED_BY = {
    learner: 'you stopped the program',
    time: 'the program was stopped at its time limit',
};

// Where a run stopped from outside cut a trace (reader.stopped): the run
// went on past its last step, and the output there is what it had printed
// by then.
function stoppedWords(count, ending, last) {
    const by = STOPPED_BY[ending] ?? 'the program was stopped';
    const said = `The trace stops at step ${counted(count)}, the last recorded before ${by}.`;
    return `${said} ${last ? 'The output below is what it had printed by then.' : 'Its last step shows what it had printed by then.'}`;
}

// What a cap cut from the trace, in words, or '': at its last step, where
// the output is all the program printed, and at any other (`last` false),
// where it is what it had printed by then.
function capWords({ capped, limits, count, stopped }, ending, last) {
    if (stopped) return stoppedWords(count, ending, last);
    const said = [];
    if (capped.steps) {
        said.push(`The trace stops at step ${counted(count)}: at most ${counted(limits.steps)} steps are recorded.`);
    }
    if (capped.bytes) {
        said.push(`The trace stops at step ${counted(count)}: it holds at most ${mebibytes(limits.bytes)}.`);
    }
    if (said.length === 0) return '';
    const ranOn = RAN_ON[ending] ?? RAN_ON.ended;
    if (!last) return `${said.join(' ')} ${ranOn}; its last step shows all it printed.`;
    if (ending === 'ended') return `${said.join(' ')} ${ranOn}, and its output below is whole.`;
    return `${said.join(' ')} ${ranOn}; the output below is all it printed until then.`;
}

// Each array's boxes side by side where they fit its frame, else as a
// column, so that an array reads as one block of memory at any width,
// never as rows that wrap. (A 2-D array is rows already.) Measuring one
// lays it out as a row and then as a column, which for 256 boxes is most
// of a step; so each array is measured once, and `stands` keeps how it
// stood, by its place and its number of boxes: an array kept from the step
// before keeps its node, and one redrawn with as many boxes keeps its
// stand. `stands` starts empty again when the page's width changes.
//
// An array of more boxes than the map's width (`width`, read before the
// step was drawn) holds at their least width is a column without being
// measured: a step met whole (a link's, or one of many new arrays) is then
// laid out once to measure the rest, not again for the columns they made.
function fitArrays(map, stands, width) {
    const lists = [...map.querySelectorAll('.elements:not(.rows)')];
    const key = (list) => `${list.dataset.place}#${list.children.length}`;
    const least = leastBoxWidth(map);
    for (const list of lists) {
        if (!stands.has(key(list)) && list.querySelectorAll(':scope > .element').length * least > width) {
            stands.set(key(list), 'column');
        }
    }
    const unknown = lists.filter((list) => !stands.has(key(list)));
    for (const list of lists) list.classList.toggle('column', stands.get(key(list)) === 'column');
    const over = unknown.map(
        (list) => list.getBoundingClientRect().right > (list.closest('.frame') ?? map).getBoundingClientRect().right,
    );
    unknown.forEach((list, i) => {
        stands.set(key(list), over[i] ? 'column' : 'row');
        if (over[i]) list.classList.add('column');
    });
}

// The least width of an element's box (page.css's min-width of a cell),
// as its style says, which needs no layout; 0 where there is no box.
function leastBoxWidth(map) {
    const cell = map.querySelector('.elements > .element > .cell');
    const least = cell === null ? 0 : parseFloat(getComputedStyle(cell).minWidth);
    return Number.isFinite(least) ? least : 0;
}

function writeLines(list, lines) {
    list.replaceChildren();
    for (const line of lines) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
    }
}

// The states of the steps drawn last, kept to be handed in again: a step
// forward compares with the step drawn before it, and reads only its own.
function stateKeeper(reader) {
    let kept = new Map();
    const stateOf = (k) => kept.get(k) ?? reader.state(k);
    return (k) => {
        const state = stateOf(k);
        const before = k > 0 ? stateOf(k - 1) : null;
        kept = new Map([
            [k, state],
            [k - 1, before],
        ]);
        return { state, before };
    };
}

export function createTraceView(reader, { source, output, ending = 'ended', views = null }, elements) {
    const sourceLines = source.replace(/\n$/, '').split('\n');
    const outputLines = output.replace(/\n$/, '').split('\n');
    const { count } = reader;
    const lineText = (line) => (sourceLines[line - 1] ?? '').trim();
    const showNote = (k) => {
        elements.note.textContent = capWords(reader, ending, k === count - 1);
        elements.note.hidden = elements.note.textContent === '';
    };
    showNote(0);

    const describe = (k) => `Step ${counted(k + 1)} of ${counted(count)}, line ${reader.lineAt(k)}`;
    const statesOf = stateKeeper(reader);

    let drawn = new Map();
    let stands = new Map();
    const arrange = (width) => {
        fitArrays(elements.map, stands, width);
        drawArrows(elements.map);
    };
    const fit = () => {
        stands = new Map();
        arrange(elements.map.clientWidth);
    };
    function show(k) {
        const model = stepModel(reader, k, { ...statesOf(k), views });
        // Read while the step before is laid out: it costs no layout.
        const width = elements.map.clientWidth;
        drawn = drawTraceStep(elements.map, model, drawn, views);
        arrange(width);
        writeLines(elements.text, stepLines(model));
        showNote(k);
        elements.status.textContent = `${describe(k)}: ${lineText(model.line)}`;
        // A program prints on after its last step: what its stream held
        // until it exited, the write that a limit cut, all it printed past
        // a cap of the trace. Its last step shows the output whole; but for
        // a trace cut at Stop, whose last step the run went on past.
        const written = k === count - 1 && !reader.stopped ? output.length : model.output;
        const printed = outputAt(outputLines, output, written);
        showOutput(elements.output, printed.lines, printed.count, printed.lastEnds);
        keepNewestInView(elements.output);
        elements.markLine(model.line, k);
        showExcerpt(elements.excerpt, sourceLines, model.line);
        return model;
    }

    return { count, show, describe, fit };
}

const byId = (id) => document.getElementById(id);

// The elements of run_section.html that a trace view draws into.
export function runSectionParts(markLine) {
    return {
        map: byId('trace-map'),
        text: byId('step-text'),
        status: byId('status'),
        output: byId('output'),
        note: byId('trace-note'),
        excerpt: byId('step-source'),
        markLine,
    };
}

// The trace's picture and its slider; or, with `visible` false, neither.
export function showTracePicture(visible) {
    byId('trace-picture').hidden = !visible;
    byId('step-source').hidden = !visible;
    byId('step-slider-label').hidden = !visible;
    byId('step-help').hidden = !visible;
    if (!visible) byId('trace-map').replaceChildren();
}
