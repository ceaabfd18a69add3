// What the run section shows under the program's output once it has run:
// all it wrote to standard error, and the files it left in its folder
// (web/run/run_folder.js), with the paths it could not open and why.
// Both stand whole, for the whole run, at every step.

import { counted, exactSize } from '../words/numbers.js';

const byId = (id) => document.getElementById(id);

// How much of the folder is drawn: a program may make thousands of files,
// or one of a mebibyte.
const FILES_SHOWN = 50;
const TEXT_SHOWN = 16 * 1024;
const REFUSALS_SHOWN = 20;

// The file's text, or null where its bytes are not UTF-8 text: they do
// not decode, or hold control characters other than tabs and line ends.
function textOf(bytes) {
    const control = (byte) => byte < 0x20 && ![0x09, 0x0a, 0x0b, 0x0c, 0x0d].includes(byte);
    if (bytes.some(control)) return null;
    try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        return null;
    }
}

function fileElement({ name, bytes }) {
    const item = document.createElement('section');
    item.className = 'file';
    const heading = document.createElement('h4');
    heading.textContent = `${name}, ${exactSize(bytes.length)}`;
    item.append(heading);
    const text = textOf(bytes);
    if (text === null) {
        const note = document.createElement('p');
        note.className = 'note';
        note.textContent = 'Its bytes are not text, so they are not shown.';
        item.append(note);
        return item;
    }
    const pre = document.createElement('pre');
    pre.className = 'file-text';
    pre.tabIndex = 0;
    pre.setAttribute('aria-label', `The file ${name}`);
    pre.textContent = text.length > TEXT_SHOWN ? text.slice(0, TEXT_SHOWN) : text;
    item.append(pre);
    if (text.length > TEXT_SHOWN) {
        const note = document.createElement('p');
        note.className = 'note';
        note.textContent = `Shown are its first ${counted(TEXT_SHOWN)} characters of ${counted(text.length)}.`;
        item.append(note);
    }
    return item;
}

// The paths the program could not open, with why (the folder keeps each
// once, up to a count).
function refusalsElement(refused) {
    const list = document.createElement('ul');
    list.className = 'refused-paths';
    for (const { path, why } of refused.slice(0, REFUSALS_SHOWN)) {
        const item = document.createElement('li');
        const named = document.createElement('code');
        named.textContent = path;
        item.append(named, `: ${why}.`);
        list.append(item);
    }
    const said = document.createElement('div');
    const lead = document.createElement('p');
    lead.textContent = 'The program could not open these, and was told so (its open failed):';
    said.append(lead, list);
    if (refused.length > REFUSALS_SHOWN) {
        const more = document.createElement('p');
        more.className = 'note';
        more.textContent = 'More paths it could not open are left out.';
        said.append(more);
    }
    return said;
}

// Shows `stderr`, and `files` and `refused` (run_result.js's); with none
// of them, both parts are hidden.
export function showBesideOutput({ stderr = '', files = [], refused = [] } = {}) {
    byId('errors').hidden = stderr === '';
    byId('error-output').textContent = stderr;
    const list = byId('file-list');
    list.replaceChildren(...files.slice(0, FILES_SHOWN).map(fileElement));
    if (files.length > FILES_SHOWN) {
        const more = document.createElement('p');
        more.className = 'note';
        more.textContent = `${counted(files.length - FILES_SHOWN)} more files are left out.`;
        list.append(more);
    }
    if (refused.length > 0) list.append(refusalsElement(refused));
    byId('files').hidden = files.length === 0 && refused.length === 0;
}
