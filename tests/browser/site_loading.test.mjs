// Claims about how the site loads, checked in a real browser against the
// site served on loopback: the lesson runs as it opens, as on the one-file
// page; the page shows how far the compiler has loaded; a second visit
// fetches nothing, and a new build only what it changed; the compiler
// loads after a tab closed while it came, and from hosts that encode,
// gzip or lack its copies; opened from a file, the page says what it
// cannot do there.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { serve } from './engines.mjs';
import { lastStep, readMarkup, runMarkup, siteLoadingMarkup, siteMarkup, traceMarkup } from './read_run_markup.mjs';
import {
    LESSON,
    addressesOf,
    afterCompilerLoad,
    answered,
    assertLessonOutput,
    compilerReady,
    compilerRunsHere,
    nextOutcome,
    openSite,
    pictureOf,
    siteTest,
    suite,
    valuesAndBytes,
    waitFor,
} from './site_toolkit.mjs';
import { ENGINE, SITE, programUrl } from './suite.mjs';

siteTest('Site runs the lesson on load, as the one-file page does', async () => {
    const tab = await openSite();
    const shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assertLessonOutput(shown.output, 'the site');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));

    // The same module as the one-file page's, so the very same run.
    const onePage = await suite.open(programUrl('lesson'));
    const one = await answered(readMarkup(onePage, lastStep, runMarkup, traceMarkup), 'reading the one-file page');
    assert.equal(shown.output, one.output, 'the same output as the one-file page');
    assert.deepEqual(addressesOf(shown), addressesOf(one));
    assert.deepEqual(addressesOf(shown), ['0x16000', '0x16004', '0x16008', '0x1600c', '0x16010']);
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site shows how far the compiler has loaded, then that it is ready and how long it took', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    const loading = await answered(readMarkup(tab, siteMarkup, siteLoadingMarkup), 'reading the progress');
    assert.equal(loading.loadingShown, false, 'the progress bar goes once the compiler is ready');
    const copies = [
        ...readdirSync(join(SITE, 'clang'))
            .filter((name) => /\.(wasm|tar)\.br$/.test(name))
            .map((name) => join('clang', name)),
    ];
    assert.equal(
        loading.toLoad,
        copies.reduce((sum, path) => sum + statSync(join(SITE, path)).size, 0),
        "the total is what is sent: the brotli copies of the compiler's files",
    );
    assert.equal(loading.loaded, loading.toLoad, 'all of it fetched');
    // "; precompiling the library's headers" where this browser had none kept.
    assert.match(loading.fetched, /^(\d+\.\d) MB of \1 MB(; precompiling the library's headers)?$/);
    assert.match(loading.compilerState, /^The compiler is ready: it took \d+\.\d s to load\.$/);
});

// The files files.json lists, each kept in Cache Storage once it has come
// (its put() may end after "ready"): waited for in the page.
function allKept(tab, count) {
    return waitFor(
        tab,
        `the ${count} listed files to be kept`,
        async (wanted) => (await (await caches.open('array-demo-files')).keys()).length >= wanted,
        count,
    );
}

// Which engines' HTTP caches answer every small file of a second visit:
// WebKitGTK asks again for the modules its workers import, and is sent
// them whole.
const CACHES_EVERY_FILE = { chromium: true, firefox: true, webkit: false };

// A static host's caching (ETag, max-age): on a second visit, in a new
// tab of the same browser, the server sends none of the files files.json
// lists, and in Chromium and Firefox nothing but 304s; the compiler is
// ready, with its precompiled header, from what was kept.
siteTest('Site fetches nothing on a second visit but revalidations', async (t) => {
    const server = await serve(SITE, { cache: { maxAge: 600 } });
    try {
        const listed = Object.keys(JSON.parse(readFileSync(join(SITE, 'files.json'), 'utf8')).files);
        const first = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, first))) return;
        await allKept(first, listed.length + 1); // and the precompiled header the worker made
        const asked = server.requests.filter((path) => ['/clang/llvm.core.wasm.br', '/files.json'].includes(path));
        assert.deepEqual(
            asked,
            ['/clang/llvm.core.wasm.br', '/files.json'],
            "the page asks for the compiler's core before its worker has asked for anything, and once",
        );
        await first.close();
        const firstVisit = server.answers.length;
        assert.ok(
            server.answers.some(({ path, status }) => path === '/clang/llvm.core.wasm.br' && status === 200),
            'the first visit fetched the compiler',
        );

        const second = await suite.open(server.url('index.html'));
        assert.equal(await compilerReady(t, second), true);
        let shown = await nextOutcome(second, 0);
        await second.click('#run');
        shown = await nextOutcome(second, shown.runs);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.match(shown.runState, /compiled here/);
        const sent = server.answers.slice(firstVisit).filter(({ status }) => status !== 304);
        const listedSent = sent.filter(({ path }) => listed.some((file) => path.startsWith(`/${file}`)));
        assert.deepEqual(listedSent, [], "the second visit was sent none of the compiler's files");
        if (CACHES_EVERY_FILE[ENGINE]) assert.deepEqual(sent, [], 'the second visit was sent nothing but 304s');
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// A tab closed while the compiler was still coming ends its worker in the
// middle of keeping the files: the next tab loads the compiler all the
// same, from what was kept whole and fetching the rest.
siteTest('Site loads its compiler after a tab was closed while it was coming', async (t) => {
    // Where the compiler cannot run in this engine at all, the case is
    // skipped.
    if (!(await compilerRunsHere(t))) return;
    const server = await serve(SITE, { cache: { maxAge: 600 } });
    try {
        const first = await suite.open(server.url('index.html'));
        await waitFor(
            first,
            'the compiler to be coming',
            () =>
                document.documentElement.dataset.compiler !== 'loading' ||
                document.getElementById('compiler-progress').value >
                    document.getElementById('compiler-progress').max / 2,
        );
        await first.close();
        const second = await suite.open(server.url('index.html'));
        const loaded = await afterCompilerLoad(second);
        assert.equal(loaded.compiler, 'ready', loaded.compilerState);
        const shown = await nextOutcome(second, 0);
        await second.click('#run');
        const ran = await nextOutcome(second, shown.runs);
        assert.equal(ran.state, 'drawn', ran.problem ?? '');
        assert.match(ran.runState, /compiled here/);
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// A new build of the site, as files.json tells it: core2's hash is new.
// The next visit does not take that file from Cache Storage, keeps it
// under its new hash, and deletes the old entry; the others stay.
siteTest('Site fetches again only the files a new build changed', async (t) => {
    const list = JSON.parse(readFileSync(join(SITE, 'files.json'), 'utf8'));
    const pages = {};
    const server = await serve(SITE, { cache: { maxAge: 600 }, pages });
    const keysOf = (files) =>
        Object.entries(files)
            .map(([path, { sha256 }]) => `${server.url(path)}?sha256=${sha256}`)
            .sort();
    const kept = (tab) =>
        answered(
            tab.evaluate(async () =>
                (await (await caches.open('array-demo-files')).keys()).map((request) => request.url).sort(),
            ),
            'reading Cache Storage',
        );
    try {
        const first = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, first))) return;
        await allKept(first, keysOf(list.files).length + 1);
        const made = await kept(first);
        const isPch = (key) => key.includes('/pch/array_demo.h.pch?');
        const pchKeys = (keys) => keys.filter(isPch);
        assert.deepEqual(
            made.filter((key) => !isPch(key)),
            keysOf(list.files),
            'each file kept under its hash',
        );
        assert.equal(pchKeys(made).length, 1, 'and the precompiled header the worker made');
        await first.close();

        const entry = list.files['clang/llvm.core2.wasm'];
        entry.sha256 = `${entry.sha256.slice(0, -1)}${entry.sha256.endsWith('0') ? '1' : '0'}`;
        pages['/files.json'] = JSON.stringify(list);
        const second = await suite.open(server.url('index.html'));
        assert.equal(await compilerReady(t, second), true);
        await waitFor(
            second,
            'the old entries to go, and the precompiled header to be made again, for the new compiler',
            async ([wanted, oldPch]) => {
                const urls = (await (await caches.open('array-demo-files')).keys()).map((r) => r.url).sort();
                const pch = urls.filter((url) => url.includes('/pch/array_demo.h.pch?'));
                const files = urls.filter((url) => !pch.includes(url));
                return JSON.stringify(files) === wanted && pch.length === 1 && pch[0] !== oldPch;
            },
            [JSON.stringify(keysOf(list.files)), pchKeys(made)[0]],
        );
        assert.ok(server.requests.filter((path) => path === '/files.json').length >= 2, 'files.json asked again');
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// Hosts that serve the site otherwise than as files (the worker's table,
// tests/site/fetch.test.mjs, in Node): each time the compiler loads and
// compiles the lesson, and the server was asked for what the host has.
const OTHER_HOSTS = [
    {
        host: 'sends the .br copies brotli-encoded',
        options: { headers: (file) => (file.endsWith('.br') ? { 'Content-Encoding': 'br' } : {}) },
        asked: '/clang/llvm.core.wasm.br',
    },
    {
        host: 'gzips everything on the fly',
        options: { gzip: () => true },
        asked: '/clang/llvm.core.wasm.br',
    },
    {
        host: 'has no .br copies',
        options: { headers: (file) => (file.endsWith('.br') ? null : {}) },
        asked: '/clang/llvm.core.wasm',
        // The page's own asking for the core's and the library's copies
        // (site/early_fetches.js), which the browser reports.
        refused: 2,
    },
];

siteTest('Site loads its compiler from a host that encodes the copies, gzips all, or lacks the copies', async (t) => {
    // Where the compiler cannot run in this engine at all, the case is skipped.
    if (!(await compilerRunsHere(t))) return;
    for (const { host, options, asked, refused = 0 } of OTHER_HOSTS) {
        const server = await serve(SITE, options);
        try {
            const tab = await suite.open(server.url('index.html'));
            let shown = await afterCompilerLoad(tab);
            assert.equal(shown.compiler, 'ready', `a host that ${host}: ${shown.compilerState}`);
            shown = await nextOutcome(tab, 0);
            await tab.click('#run');
            shown = await nextOutcome(tab, shown.runs);
            assert.equal(shown.state, 'drawn', `a host that ${host}: ${shown.problem ?? ''}`);
            assert.match(shown.runState, /compiled here/, `a host that ${host}`);
            assert.ok(server.requests.includes(asked), `a host that ${host}: asked for ${asked}`);
            const notFound = 'Failed to load resource: the server responded with a status of 404 (Not Found)';
            const errors = tab.errors.filter((error) => error !== notFound);
            assert.deepEqual(errors, [], `a host that ${host}: no error on the console`);
            assert.ok(tab.errors.length - errors.length <= refused, `a host that ${host}: no other file missing`);
            await tab.close();
        } finally {
            await server.close();
        }
    }
});

// Which engines start a page's module scripts when it is opened from a
// file: the others refuse them, as coming from no origin.
const MODULES_FROM_FILES = { chromium: false, firefox: true, webkit: false };

siteTest('Site opened from a file says what it cannot do there, and still shows the lesson', async () => {
    const tab = await suite.engine.open(`file://${SITE}/index.html`, { width: 1280, height: 900 });
    await waitFor(tab, 'the page to load', () => document.readyState === 'complete');
    if (MODULES_FROM_FILES[ENGINE]) {
        const shown = await nextOutcome(tab, 0);
        assert.equal(shown.compiler, 'unavailable');
        assert.match(
            shown.compilerState,
            /^The compiler cannot run here: .*file.*\. The source is read-only: only the lesson's own run, built with the site, can be shown\.$/,
        );
        assert.equal(shown.readOnly, 'true', 'the source is read-only');
        assert.equal(await tab.evaluate(() => document.getElementById('run').disabled), true, 'Run is off');
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], 'no error on the console');
        return;
    }
    const said = await answered(
        tab.evaluate(() => ({
            shown: document.getElementById('no-scripts').checkVisibility(),
            text: document.getElementById('no-scripts').textContent.replace(/\s+/g, ' ').trim(),
            source: document.getElementById('lesson-source').textContent,
            link: document.querySelector('#no-scripts a').href,
            live: [
                'run',
                'stop',
                'reset',
                'copy-link',
                'compiler-progress',
                'starting-point',
                'run-heading',
                'status',
            ].filter((id) => document.getElementById(id).checkVisibility({ visibilityProperty: true })),
        })),
        'reading the page',
    );
    assert.ok(said.shown, 'the page says its scripts have not started');
    // Nothing that needs the scripts shows beside that: no Run, no bar of
    // a compiler's loading, no run.
    assert.deepEqual(said.live, [], 'only the message, its link and the source show');
    assert.match(said.text, /^The page's scripts have not started, so nothing can be compiled or run here/);
    assert.equal(said.source, LESSON, "the lesson's source shows");
    const onePage = await suite.open(said.link);
    const shown = await answered(
        onePage.evaluate(() => document.documentElement.dataset.state),
        'reading the one-file page',
    );
    assert.equal(shown, 'drawn', `${said.link} runs the lesson from the file`);
});
