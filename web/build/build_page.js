// Builds the page as one self-contained HTML file: index.html with its
// styles, its script modules, the programs' WebAssembly modules (gzipped),
// the trace's tables of the modules built for the trace, the compiler's
// messages for the programs it refuses, and the lesson's source all
// inlined, under a Content-Security-Policy that lets it load nothing else.
//
//     node build_page.js --module lesson=array_demo.wasm [--module NAME=FILE.wasm ...]
//                         [--trace NAME=FILE.trace.json ...] [--message NAME=FILE.txt ...]
//                         --source main.cpp --out array_demo.html
//
// Each program is known by its name: "lesson" for the lesson itself, an
// experiment's name from experiments.js for the others.

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { argv, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { PageError as BuildError, escapeHtml, packModules, replaceOnce, scriptJson, withRunSection } from './page_text.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

const read = (file) => readFileSync(file, 'utf8');

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'(\.\.?\/[\w/-]+\.js)';\s*$/gm;
const EXPORT = /^export\s+(?:async\s+)?(?:function|class|const|let)\s+(\w+)/gm;

// A module's name in the bundle: its path under web/, as one identifier.
const variableOf = (file) => `module_${relative(web, file).replace(/\W/g, '_')}`;

// The modules, each as a function that returns its exports, in an order
// where each comes after those it imports: one script with the modules'
// own scopes kept apart.
function bundle(entry) {
    const done = new Map();
    const visit = (file, path) => {
        const name = relative(web, file);
        if (done.has(file)) return;
        if (path.includes(name)) throw new BuildError(`the modules import each other in a circle: ${[...path, name].join(' -> ')}`);
        const text = read(file);
        const imports = [...text.matchAll(IMPORT)].map(([, names, from]) => ({ names: names.trim(), file: resolve(dirname(file), from) }));
        // An export the bundle cannot make its own (export { a } from
        // './x.js', export default) would leave a script that does not
        // parse: refused here, where the build can say so.
        if (/^export\s*(\{|\*|default\b)/m.test(text)) {
            throw new BuildError(`${name}: only exports of the form export const/function/class can be inlined`);
        }
        if (/^import\b/m.test(text.replace(IMPORT, ''))) {
            throw new BuildError(`${name}: only imports of the form import { a, b } from './x.js' can be inlined`);
        }
        imports.forEach(({ names, file: imported }) => {
            if (/\bas\b/.test(names)) throw new BuildError(`${name}: renamed imports cannot be inlined`);
            visit(imported, [...path, name]);
        });
        const exports = [...text.matchAll(EXPORT)].map(([, exported]) => exported);
        const body = text.replace(IMPORT, '').replace(/^export\s+/gm, '');
        const prelude = imports.map(({ names, file: imported }) => `const { ${names} } = ${variableOf(imported)};\n`);
        done.set(file, `const ${variableOf(file)} = (() => {\n${prelude.join('')}${body}\nreturn { ${exports.join(', ')} };\n})();\n`);
    };
    visit(entry, []);
    return [...done.values()].join('\n');
}

const sha256 = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

function buildPage({ modules, traces, messages, source }) {
    const script = bundle(join(web, 'page', 'main.js'));
    const styles = read(join(web, 'run_section', 'page.css'));
    for (const [what, text] of [['script', script], ['styles', styles]]) {
        if (/<\/(script|style)/i.test(text)) throw new BuildError(`the ${what} cannot be inlined: it holds a closing tag`);
    }
    const policy = [
        "default-src 'none'",
        `script-src 'wasm-unsafe-eval' ${sha256(script)}`,
        `style-src ${sha256(styles)}`,
        "base-uri 'none'",
        "form-action 'none'",
    ].join('; ');

    let page = withRunSection(read(join(web, 'page', 'index.html')));
    page = replaceOnce(page, '<meta charset="utf-8" />',
        `<meta charset="utf-8" />\n<meta http-equiv="Content-Security-Policy" content="${policy}">`);
    page = replaceOnce(page, '<link rel="stylesheet" href="../run_section/page.css" />', `<style>${styles}</style>`);
    page = replaceOnce(page, '<script type="module" src="main.js"></script>', `<script type="module">${script}</script>`);
    page = replaceOnce(page, '<code id="program-source"></code>', `<code id="program-source">${escapeHtml(source)}</code>`);
    page = replaceOnce(page, '<script id="program-modules" type="application/json"></script>',
        `<script id="program-modules" type="application/json">${scriptJson(packModules(modules))}</script>`);
    page = replaceOnce(page, '<script id="program-traces" type="application/json"></script>',
        `<script id="program-traces" type="application/json">${scriptJson(Object.fromEntries(traces))}</script>`);
    page = replaceOnce(page, '<script id="compile-messages" type="application/json"></script>',
        `<script id="compile-messages" type="application/json">${scriptJson(Object.fromEntries(messages))}</script>`);
    return page;
}

const NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

// NAME=FILE arguments as a map from name to file.
function namedFiles(option, pairs) {
    const table = new Map();
    for (const pair of pairs ?? []) {
        const at = pair.indexOf('=');
        const name = pair.slice(0, at);
        if (at < 0 || !NAME.test(name)) throw new BuildError(`--${option} ${pair}: expected NAME=FILE, NAME in lower case and hyphens`);
        if (table.has(name)) throw new BuildError(`--${option}: ${name} is given twice`);
        table.set(name, pair.slice(at + 1));
    }
    return table;
}

const readEach = (files, readFile) => new Map([...files].map(([name, file]) => [name, readFile(file)]));

const USAGE = 'usage: node build_page.js --module lesson=<file.wasm> [--module NAME=<file.wasm> ...] '
    + '[--trace NAME=<tables.json> ...] [--message NAME=<file.txt> ...] --source <file.cpp> --out <page.html>';

try {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: {
            module: { type: 'string', multiple: true },
            message: { type: 'string', multiple: true },
            trace: { type: 'string', multiple: true },
            source: { type: 'string' },
            out: { type: 'string' },
        },
    });
    if (!values.source || !values.out) throw new BuildError(USAGE);
    const moduleFiles = namedFiles('module', values.module);
    const messageFiles = namedFiles('message', values.message);
    if (!moduleFiles.has('lesson')) throw new BuildError(`the lesson's module is missing; ${USAGE}`);
    const modules = readEach(moduleFiles, (file) => readFileSync(file));
    const messages = readEach(messageFiles, (file) => readFileSync(file, 'utf8'));
    const traceFiles = namedFiles('trace', values.trace);
    for (const name of traceFiles.keys()) {
        if (!moduleFiles.has(name)) throw new BuildError(`--trace ${name}: no --module ${name} for it to trace`);
    }
    const traces = readEach(traceFiles, (file) => JSON.parse(readFileSync(file, 'utf8')));
    const page = buildPage({ modules, traces, messages, source: readFileSync(values.source, 'utf8') });
    writeFileSync(values.out, page);
} catch (error) {
    console.error(`build_page: ${error.message}`);
    exit(1);
}
