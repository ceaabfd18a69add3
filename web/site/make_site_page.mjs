// Lays the site's page out in the site's folder: index.html at its top,
// with the lesson's source and the lesson's module written into it; the
// one-file page's modules this page imports, and page.css, beside it, as
// they stand in web/; and this folder's modules in page/, as they stand
// here. Each module's imports so resolve in the site as in the sources.
// (The editor is not among them: bundle_editor.mjs makes page/editor.js.)
//
//     node make_site_page.mjs --site <folder> --lesson-module <file.wasm> --source <main.cpp>

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { argv, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { escapeHtml, packModules, replaceOnce, scriptJson, withRunSection } from '../page_text.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, '..');
const PAGE_FOLDER = 'page';

// The modules the page starts: its own, and the worker each run is in.
const ENTRIES = ['site_main.js', 'run_worker.js'];
const BUNDLED = 'editor.js';

class LayoutError extends Error {}

const IMPORT = /^import\s[^;]*?\sfrom\s+'([^']+)';/gm;

// Where a file of web/ goes in the site: web/site/x under page/, the rest
// as it stands.
function placeOf(file) {
    const path = relative(web, file).split(sep).join('/');
    if (path.startsWith('..')) throw new LayoutError(`${file} is not under web/`);
    return path.startsWith('site/') ? `${PAGE_FOLDER}/${path.slice('site/'.length)}` : path;
}

// Every module reached from the entries by its imports, each once.
function modulesFrom(entries) {
    const found = new Set();
    const visit = (file) => {
        if (found.has(file)) return;
        found.add(file);
        for (const [, target] of readFileSync(file, 'utf8').matchAll(IMPORT)) {
            if (!target.startsWith('./') && !target.startsWith('../')) {
                throw new LayoutError(`${relative(web, file)} imports '${target}': only the editor may import a package`);
            }
            const imported = resolve(dirname(file), target);
            if (relative(here, imported) === BUNDLED) continue;
            visit(imported);
        }
    };
    entries.forEach((entry) => visit(join(here, entry)));
    return [...found];
}

// The lesson's module as modules.js reads it from the one-file page: under
// "lesson" in the same table.
const moduleTable = (bytes) => scriptJson(packModules(new Map([['lesson', bytes]])));

function page({ lessonModule, source }) {
    let html = withRunSection(readFileSync(join(here, 'index.html'), 'utf8'));
    html = replaceOnce(html, '<code id="lesson-source"></code>', `<code id="lesson-source">${escapeHtml(source)}</code>`);
    html = replaceOnce(html, '<script id="program-modules" type="application/json"></script>',
        `<script id="program-modules" type="application/json">${moduleTable(lessonModule)}</script>`);
    return html;
}

function write(site, place, content) {
    const file = join(site, ...place.split('/'));
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, content);
}

try {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: { site: { type: 'string' }, 'lesson-module': { type: 'string' }, source: { type: 'string' } },
    });
    if (!values.site || !values['lesson-module'] || !values.source) {
        throw new LayoutError('usage: node make_site_page.mjs --site <folder> --lesson-module <file.wasm> --source <main.cpp>');
    }
    const files = [...modulesFrom(ENTRIES), join(web, 'page.css'), join(here, 'site.css'), join(here, 'icon.svg')];
    for (const file of files) write(values.site, placeOf(file), readFileSync(file));
    write(values.site, 'index.html', page({
        lessonModule: readFileSync(values['lesson-module']),
        source: readFileSync(values.source, 'utf8'),
    }));
} catch (error) {
    console.error(`make_site_page: ${error.message}`);
    exit(1);
}
