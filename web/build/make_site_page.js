// Lays the site's page out in the site's folder, as its files stand in
// web/: index.html (web/site/index.html) at the site's top, with the
// lesson's source and the lesson's module written into it, and every module
// the page and its workers import, with the page's styles and icon, at the
// same path under the site as under web/. Each module's imports and each
// worker's URL so resolve in the site as in the sources. (The editor is not
// among them: bundle_editor.js makes site/editor.js, and compress.js its
// gzip copy.)
//
//     node make_site_page.js --site <folder> --lesson-module <file.wasm> [--lesson-trace <tables.json>] --source <main.cpp>

import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { argv, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { escapeHtml, packModules, replaceOnce, scriptJson, withRunSection } from './page_text.js';
import { PART } from './write_whole.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// The modules the page starts: its own, and its two workers'.
const ENTRIES = ['site/site_main.js', 'workers/compile/compile_worker.js', 'workers/run/run_worker.js'];
const BUNDLED = 'site/editor.js';
const BUNDLED_COPY = `${BUNDLED}.gz`;
const ASSETS = ['run_section/page.css', 'site/site.css', 'site/icon.svg'];

class LayoutError extends Error {}

const IMPORT = /^import\s[^;]*?\sfrom\s+'([^']+)';/gm;
// A module imported later, by its path written out (compile_service.js's
// trace preparation): laid out as the others are.
const IMPORT_LATER = /\bimport\('(\.{1,2}\/[^']+)'\)/g;

// A file's path under web/, which is its path in the site too.
function placeOf(file) {
    const path = relative(web, file).split(sep).join('/');
    if (path.startsWith('..')) throw new LayoutError(`${file} is not under web/`);
    return path;
}

// Every module reached from the entries by its imports, each once.
function modulesFrom(entries) {
    const found = new Set();
    const visit = (file) => {
        if (found.has(file)) return;
        found.add(file);
        const text = readFileSync(file, 'utf8');
        for (const [, target] of [...text.matchAll(IMPORT), ...text.matchAll(IMPORT_LATER)]) {
            if (!target.startsWith('./') && !target.startsWith('../')) {
                throw new LayoutError(`${relative(web, file)} imports '${target}': only the editor may import a package`);
            }
            const imported = resolve(dirname(file), target);
            if (placeOf(imported) === BUNDLED) continue;
            visit(imported);
        }
    };
    entries.forEach((entry) => visit(join(web, entry)));
    return [...found];
}

// The lesson's module as web/run_section/programs.js reads it from the one-file page: under
// "lesson" in the same table.
const moduleTable = (bytes) => scriptJson(packModules(new Map([['lesson', bytes]])));

// The tables of the lesson's module built for the trace, as programs.js
// reads them from the one-file page: under "lesson" too.
const traceTable = (tables) => scriptJson(tables === null ? {} : { lesson: tables });

function page({ lessonModule, lessonTrace, source }) {
    let html = withRunSection(readFileSync(join(web, 'site', 'index.html'), 'utf8'));
    html = replaceOnce(html, '<code id="lesson-source"></code>', `<code id="lesson-source">${escapeHtml(source)}</code>`);
    html = replaceOnce(html, '<script id="program-modules" type="application/json"></script>',
        `<script id="program-modules" type="application/json">${moduleTable(lessonModule)}</script>`);
    html = replaceOnce(html, '<script id="program-traces" type="application/json"></script>',
        `<script id="program-traces" type="application/json">${traceTable(lessonTrace)}</script>`);
    return html;
}

// The site's folders that the build's other steps fill: the compiler's
// files, the brotli decoder and the licences.
const FILLED_ELSEWHERE = ['clang', 'brotli', 'licenses'];

// Takes away the modules and assets an earlier build laid out that this
// one does not (a file moved or deleted under web/), so that the site as
// built holds what its sources do, and no module that nothing imports.
function removeStale(site, places) {
    const kept = new Set([...places, BUNDLED, BUNDLED_COPY]);
    const visit = (folder) => {
        for (const entry of readdirSync(join(site, ...folder.split('/')), { withFileTypes: true })) {
            const place = `${folder}/${entry.name}`;
            if (entry.isDirectory()) visit(place);
            // A copy being written beside its place (write_whole.js) is
            // another step's, under way as this one runs.
            else if (!kept.has(place) && !entry.name.endsWith(PART)) rmSync(join(site, ...place.split('/')));
        }
        if (readdirSync(join(site, ...folder.split('/'))).length === 0) rmSync(join(site, ...folder.split('/')), { recursive: true });
    };
    if (!existsSync(site)) return;
    for (const entry of readdirSync(site, { withFileTypes: true })) {
        if (entry.isDirectory() && !FILLED_ELSEWHERE.includes(entry.name)) visit(entry.name);
    }
}

function write(site, place, content) {
    const file = join(site, ...place.split('/'));
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, content);
}

try {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: {
            site: { type: 'string' },
            'lesson-module': { type: 'string' },
            'lesson-trace': { type: 'string' },
            source: { type: 'string' },
        },
    });
    if (!values.site || !values['lesson-module'] || !values.source) {
        throw new LayoutError('usage: node make_site_page.js --site <folder> --lesson-module <file.wasm> '
            + '[--lesson-trace <tables.json>] --source <main.cpp>');
    }
    const files = [...modulesFrom(ENTRIES), ...ASSETS.map((asset) => join(web, asset))];
    removeStale(values.site, files.map(placeOf));
    for (const file of files) write(values.site, placeOf(file), readFileSync(file));
    write(values.site, 'index.html', page({
        lessonModule: readFileSync(values['lesson-module']),
        lessonTrace: values['lesson-trace'] ? JSON.parse(readFileSync(values['lesson-trace'], 'utf8')) : null,
        source: readFileSync(values.source, 'utf8'),
    }));
} catch (error) {
    console.error(`make_site_page: ${error.message}`);
    exit(1);
}
