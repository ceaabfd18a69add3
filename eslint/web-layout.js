// Where the web build's code runs, folder by folder, and so what each
// folder may import: the one statement of that rule, which ESLint holds
// every file of web/ to (eslint.config.js).
//
//   web/common/            anywhere: either page, either worker, the build
//   web/shared/            the main thread of both pages
//   web/page/              the main thread of the one-file page
//   web/site/              the main thread of the site's page
//   web/workers/compile/   the site's compile worker
//   web/workers/run/       the site's run worker
//   web/build/             the build, in Node
//
// A folder imports from itself and from the folders it lists. No module of
// web/ imports an npm package, but the site's editor, which esbuild bundles;
// only the build imports Node's own modules (node:...).

import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export const LAYOUT = {
    'web/common': [],
    'web/shared': ['web/common'],
    'web/page': ['web/common', 'web/shared'],
    'web/site': ['web/common', 'web/shared'],
    'web/workers/compile': ['web/common'],
    'web/workers/run': ['web/common'],
    'web/build': ['web/common'],
};

const BUNDLED = ['web/site/editor.js'];

const pathOf = (file) => relative(ROOT, file).split(sep).join('/');

// The folder of LAYOUT a file of the repository is in, or null.
function folderOf(path) {
    return Object.keys(LAYOUT).find((folder) => path.startsWith(`${folder}/`)) ?? null;
}

function problemWith(file, specifier) {
    const path = pathOf(file);
    const folder = folderOf(path);
    if (folder === null) return null;
    if (specifier.startsWith('node:')) {
        return folder === 'web/build' ? null : `${folder} runs outside Node: it cannot import ${specifier}`;
    }
    if (!specifier.startsWith('./') && !specifier.startsWith('../')) {
        return BUNDLED.includes(path) ? null : `only ${BUNDLED.join(', ')} imports npm packages (esbuild bundles it)`;
    }
    const target = pathOf(join(dirname(file), specifier));
    const targetFolder = folderOf(target);
    if (targetFolder === folder || LAYOUT[folder].includes(targetFolder)) return null;
    const may = [folder, ...LAYOUT[folder]].join(', ');
    return `${folder} imports only from ${may}, not ${target} (the layout is in eslint/web-layout.js)`;
}

const importsWithinLayout = {
    meta: {
        type: 'problem',
        docs: { description: 'keeps each folder of web/ to the imports of the code that runs where it runs' },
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
