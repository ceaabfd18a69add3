// ESLint for every script of the project: the recommended rules, each
// folder with the globals of where its code runs, and web/'s layout
// (eslint/web-layout.js) as a rule of its own.

import js from '@eslint/js';
import globals from 'globals';

import layout, { LAYOUT } from './eslint/web-layout.js';

// What code that runs there has.
const GLOBALS = {
    anywhere: globals['shared-node-browser'],
    page: globals.browser,
    worker: globals.worker,
    node: globals.node,
};

export default [
    { ignores: ['build/', 'node_modules/'] },
    js.configs.recommended,
    {
        files: ['**/*.js', '**/*.mjs'],
        languageOptions: { ecmaVersion: 2024, sourceType: 'module' },
        plugins: { layout },
        rules: { 'layout/imports-within-layout': 'error' },
    },
    // Each folder of web/ with the globals of where its code runs.
    ...Object.entries(LAYOUT).map(([folder, { runs }]) => ({
        files: [`${folder}/**`],
        languageOptions: { globals: GLOBALS[runs] },
    })),
    // No function of web/ longer than a reader takes in at once: a longer
    // one is parts with jobs of their own.
    {
        files: ['web/**'],
        rules: { 'max-lines-per-function': ['error', { max: 120, skipBlankLines: true, skipComments: true }] },
    },
    {
        files: ['eslint/**', 'eslint.config.js', '.ci/**', 'tests/*.mjs', 'tests/site/**', 'tests/page/**'],
        languageOptions: { globals: globals.node },
    },
    // The browser tests and benchmarks run in Node, and hand functions to
    // the page, which run there.
    {
        files: ['tests/browser/**', 'bench/**', 'docs/**'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
