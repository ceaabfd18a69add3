// ESLint for every script of the project: the recommended rules, each
// folder with the globals of where its code runs, and web/'s layout
// (eslint/web-layout.js) as a rule of its own.

import js from '@eslint/js';
import globals from 'globals';

import layout from './eslint/web-layout.js';

export default [
    { ignores: ['build/', 'node_modules/'] },
    js.configs.recommended,
    {
        files: ['**/*.js', '**/*.mjs'],
        languageOptions: { ecmaVersion: 2024, sourceType: 'module' },
        plugins: { layout },
        rules: { 'layout/imports-within-layout': 'error' },
    },
    // What browsers, workers and Node all have: web/common runs in each.
    { files: ['web/common/**'], languageOptions: { globals: globals['shared-node-browser'] } },
    { files: ['web/shared/**', 'web/page/**', 'web/site/**'], languageOptions: { globals: globals.browser } },
    { files: ['web/workers/**'], languageOptions: { globals: globals.worker } },
    {
        files: [
            'web/build/**',
            'eslint/**',
            'eslint.config.js',
            '.ci/**',
            'tests/*.mjs',
            'tests/site/**',
            'tests/page/**',
        ],
        languageOptions: { globals: globals.node },
    },
    // The browser tests and benchmarks run in Node, and hand functions to
    // the page, which run there.
    {
        files: ['tests/browser/**', 'bench/**', 'docs/**'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
