// The layout of web/: for each folder, what it holds, where its code runs,
// the folders it may use, and its faces, the files that other folders may
// import. This table is the one statement of those rules; ESLint holds
// every file of web/ to it (the rule below), and gives each folder the
// globals of where it runs (eslint.config.js).
//
// A folder imports from itself and from the faces of the folders it uses.
// A face is open to every folder that uses its folder (ANY), or only to
// the folders it names. Where a file must stay narrower than its folder
// (what the one-file page loads of the trace carries no DWARF reader), it
// is listed under `narrow` with all it may import: files of its own
// folder by name, other folders by path. No module of web/ imports an npm
// package, but the site's editor, which esbuild bundles; only the build
// imports Node's own modules (node:...).

import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export const RUNS = {
    anywhere: 'anywhere: either page, either worker, the build',
    page: "a page's main thread",
    worker: 'a worker',
    node: 'the build, in Node',
};

const ANY = '*';

export const LAYOUT = {
    'web/bytes': {
        holds: 'numbers of binary formats, and bytes made whole',
        runs: 'anywhere',
        uses: [],
        faces: { 'byte_reader.js': ANY, 'concat_bytes.js': ANY },
    },
    'web/wasm': {
        holds: "a WebAssembly module's binary, read and written",
        runs: 'anywhere',
        uses: ['web/bytes'],
        faces: {
            'sections.js': ANY,
            'instructions.js': ANY,
            'encode.js': ANY,
            'names.js': ['web/trace'],
            'table.js': ['web/trace'],
            // The learner's variables kept through the trace's link.
            'own_data.js': ['web/compile'],
        },
    },
    'web/dwarf': {
        holds: 'what the trace needs of DWARF 4: functions, variables, types, lines',
        runs: 'anywhere',
        uses: ['web/bytes', 'web/wasm'],
        faces: { 'program.js': ['web/trace'] },
    },
    'web/trace': {
        holds: 'a run recorded statement by statement: the hooks, the rewrite, the recorder, its reader',
        runs: 'anywhere',
        uses: ['web/bytes', 'web/wasm', 'web/dwarf', 'web/run'],
        faces: {
            // The hooks, as C and as import names.
            'hooks.js': ['web/compile', 'web/build'],
            // Reading DWARF and rewriting: for the build and the compile worker only.
            'prepare.js': ['web/build', 'web/workers/compile'],
            // A run recorded: for runners, the run worker and the one-file page.
            'run.js': ['web/page', 'web/workers/run'],
            // A trace joined from the parts a run handed out: for the run's supervisor.
            'part_joiner.js': ['web/workers/run'],
            // A recorded trace read back: for its readers.
            'step_state.js': ['web/step_view', 'web/run_section'],
            // What each step read of standard input: for the site, which gives it.
            'input_steps.js': ['web/site'],
        },
        // What a runner loads reads no DWARF and rewrites nothing.
        narrow: {
            'run.js': ['recorder.js', 'hooks.js', 'web/run'],
            'recorder.js': [
                'hooks.js',
                'columns.js',
                'heap_recorder.js',
                'write_recorder.js',
                'write_epochs.js',
                'unrecorded_steps.js',
                'trace_parts.js',
            ],
            'trace_parts.js': ['heap_faults.js'],
            'part_joiner.js': [],
            'heap_recorder.js': ['columns.js', 'allocators.js', 'write_recorder.js', 'heap_faults.js', 'web/run'],
            'heap_faults.js': ['allocators.js'],
            'write_recorder.js': ['columns.js', 'write_epochs.js', 'host_writes.js', 'web/run'],
            'write_epochs.js': ['web/run'],
            'host_writes.js': [],
            'unrecorded_steps.js': ['hooks.js'],
            'allocators.js': [],
            'columns.js': [],
            'hooks.js': [],
            'step_state.js': ['block_index.js'],
            'block_index.js': [],
        },
    },
    'web/step_view': {
        holds: 'one step of a trace drawn and said: its model, picture, arrows, words and output',
        runs: 'page',
        uses: ['web/trace', 'web/words'],
        faces: {
            'view.js': ['web/run_section', 'web/page', 'web/site'],
            // The library's types, which the site alone draws.
            'library_views.js': ['web/site'],
        },
    },
    'web/run': {
        holds: 'one run of a WASI module and its verdict, and the limits of a run',
        runs: 'anywhere',
        uses: ['web/words'],
        faces: {
            'run_module.js': ['web/trace', 'web/page'],
            'run_result.js': ANY,
            'run_failure.js': ANY,
            'limits.js': ANY,
            'workers.js': ['web/site', 'web/workers/run'],
            // The site's standard input and the clock its runs replay.
            'standard_input.js': ['web/workers/run', 'web/site'],
            'replayed_clock.js': ['web/workers/run'],
        },
    },
    'web/compile': {
        holds: "the site's Clang: its flags and commands, a compile, its messages and their limits",
        runs: 'anywhere',
        uses: ['web/bytes', 'web/trace', 'web/wasm'],
        faces: { 'compile.js': ANY, 'compile_debug.js': ANY, 'includes.js': ANY, 'limits.js': ANY },
    },
    'web/pack': {
        holds: "a page's modules packed and unpacked: the module patch, base64, CRC-32",
        runs: 'anywhere',
        uses: ['web/bytes'],
        faces: { 'packed_modules.js': ['web/run_section'], 'make_patch.js': ['web/build'], 'crc32.js': ['web/build'] },
    },
    'web/words': {
        holds: 'how the pages write numbers in words: counts, sizes, times',
        runs: 'anywhere',
        uses: [],
        faces: { 'numbers.js': ANY },
    },
    'web/lesson': {
        holds: 'what is taught: the experiments, and how large a source may be',
        runs: 'anywhere',
        uses: ['web/words'],
        faces: { 'experiments.js': ANY, 'source_limit.js': ANY },
    },
    'web/run_section': {
        holds: 'the section both pages show: its states, the stepper, the step a link names, the programs a page holds, the source, the styles',
        runs: 'page',
        uses: ['web/step_view', 'web/trace', 'web/run', 'web/pack', 'web/words'],
        faces: {
            'states.js': ['web/page', 'web/site'],
            'step_fragment.js': ['web/page', 'web/site'],
            'programs.js': ['web/page', 'web/site'],
            'source_view.js': ['web/page', 'web/site'],
        },
    },
    'web/page': {
        holds: 'the one-file page',
        runs: 'page',
        uses: ['web/run_section', 'web/trace', 'web/run', 'web/lesson'],
        faces: {},
    },
    'web/site': {
        holds: "the site's page",
        runs: 'page',
        uses: [
            'web/run_section',
            'web/step_view',
            'web/run',
            'web/lesson',
            'web/compile',
            'web/words',
            'web/bytes',
            'web/trace',
        ],
        faces: {},
    },
    'web/workers/compile': {
        holds: "the site's compile worker",
        runs: 'worker',
        uses: ['web/bytes', 'web/compile', 'web/trace'],
        faces: {},
    },
    'web/workers/run': {
        holds: "the site's run worker",
        runs: 'worker',
        uses: ['web/bytes', 'web/run', 'web/trace', 'web/wasm', 'web/words'],
        faces: {},
    },
    'web/build': {
        holds: "the build's tools",
        runs: 'node',
        uses: ['web/lesson', 'web/pack', 'web/trace', 'web/compile'],
        faces: {},
    },
};

const BUNDLED = ['web/site/editor.js'];
const WHERE = '(the layout is in eslint/web-layout.js)';

const pathOf = (file) => relative(ROOT, file).split(sep).join('/');

// The folder of LAYOUT a file of the repository is in, or null: the
// longest that holds it (web/workers/run, not web/workers).
function folderOf(path) {
    const holding = Object.keys(LAYOUT).filter((folder) => path.startsWith(`${folder}/`));
    return holding.sort((a, b) => b.length - a.length)[0] ?? null;
}

const nameIn = (folder, path) => path.slice(folder.length + 1);

// Why `path` (in `folder`) may not import `target`, or null.
function acrossFolders(folder, target, targetFolder) {
    const { uses } = LAYOUT[folder];
    if (!uses.includes(targetFolder)) {
        const may = [folder, ...uses].join(', ');
        return `${folder} imports only from ${may}, not ${target} ${WHERE}`;
    }
    const faces = LAYOUT[targetFolder].faces;
    const name = nameIn(targetFolder, target);
    if (!Object.hasOwn(faces, name)) {
        const open = Object.keys(faces).join(', ') || 'nothing';
        return `${target} is not a face of ${targetFolder}: other folders import only ${open} ${WHERE}`;
    }
    const to = faces[name];
    if (to !== ANY && !to.includes(folder)) {
        return `${target} is a face for ${to.join(', ')} only, not for ${folder} ${WHERE}`;
    }
    return null;
}

// Why a file held narrow may not import `target`, or null.
function narrowly(path, folder, target, targetFolder) {
    const allowed = LAYOUT[folder].narrow?.[nameIn(folder, path)];
    if (allowed === undefined) return null;
    const named = targetFolder === folder ? nameIn(folder, target) : targetFolder;
    if (allowed.includes(named)) return null;
    const may = allowed.length === 0 ? 'imports nothing' : `imports only ${allowed.join(', ')}`;
    return `${path} is kept narrow: it ${may}, not ${target} ${WHERE}`;
}

function problemWith(file, specifier) {
    const path = pathOf(file);
    const folder = folderOf(path);
    if (folder === null) return null;
    if (specifier.startsWith('node:')) {
        return LAYOUT[folder].runs === 'node' ? null : `${folder} runs outside Node: it cannot import ${specifier}`;
    }
    if (!specifier.startsWith('./') && !specifier.startsWith('../')) {
        return BUNDLED.includes(path) ? null : `only ${BUNDLED.join(', ')} imports npm packages (esbuild bundles it)`;
    }
    const target = pathOf(join(dirname(file), specifier));
    const targetFolder = folderOf(target);
    if (targetFolder === null) return `${path} imports ${target}, which is in no folder of the layout ${WHERE}`;
    const narrow = narrowly(path, folder, target, targetFolder);
    if (narrow !== null) return narrow;
    return targetFolder === folder ? null : acrossFolders(folder, target, targetFolder);
}

const importsWithinLayout = {
    meta: {
        type: 'problem',
        docs: { description: 'keeps each folder of web/ to the folders it uses, and to their faces' },
        schema: [],
    },
    create(context) {
        const check = (node) => {
            const source = node.source;
            if (source?.type !== 'Literal' || typeof source.value !== 'string') return;
            const problem = problemWith(context.filename, source.value);
            if (problem !== null) context.report({ node: source, message: problem });
        };
        return {
            ImportDeclaration: check,
            ImportExpression: check,
            ExportNamedDeclaration: check,
            ExportAllDeclaration: check,
        };
    },
};

export default { rules: { 'imports-within-layout': importsWithinLayout } };
