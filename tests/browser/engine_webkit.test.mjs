// The WebKit glue's word on a page whose web process ended: WebKitWebDriver
// drops the session and says only "page crash or hang"; webkit_window.py
// watches its web processes, and the error of the command that finds the
// session gone says how the page's one ended and what it had taken.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { descendants } from './busy_threads.mjs';
import { ENGINE, SKIP } from './suite.mjs';
import { launchEngine, serve } from './engines.mjs';

const skip = SKIP || (ENGINE !== 'webkit' && `browser case skipped: these are WebKit's cases, not ${ENGINE}'s`);

const PAGE = '<!doctype html><html lang="en"><title>A page</title><p>A page to end.</p></html>';

// The driver's words for the command under way when the page is lost, and
// for any after it; then the window's.
const LOST =
    /^WebKitWebDriver: POST \/session\/[^/]+\/execute\/sync: (?:unknown error: Could not parse script result|invalid session id: session deleted because of page crash or hang\.); webkit_window\.py said: /;

// How the web process is ended from outside, and what the first command
// after it must say of it. (A SIGSEGV sent from outside is not one:
// JavaScriptCore takes that signal for its own, and the page lives on.)
const ENDINGS = [
    ['SIGKILL', 'crashed'],
    ['SIGABRT', 'crashed'],
];

const webProcesses = (engine) =>
    engine
        .processes()
        .flatMap(descendants)
        .filter((pid) => {
            try {
                return readFileSync(`/proc/${pid}/comm`, 'utf8') === 'WebKitWebProces\n';
            } catch {
                return false; // It has gone.
            }
        });

test("Browser's WebKit glue says how the page's web process ended", { skip, timeout: 120000 }, async (t) => {
    const server = await serve(dirname(fileURLToPath(import.meta.url)), { pages: { '/ended.html': PAGE } });
    try {
        for (const [signal, ending] of ENDINGS) {
            await t.test(signal, async () => {
                const engine = await launchEngine('webkit');
                try {
                    const tab = await engine.open(server.url('ended.html'));
                    assert.equal(await tab.evaluate(() => document.querySelector('p').textContent), 'A page to end.');
                    const killed = webProcesses(engine);
                    assert.notDeepEqual(killed, [], 'the page has a web process');
                    for (const pid of killed) process.kill(pid, signal);
                    const error = await tab
                        .evaluate(() => 1)
                        .then(
                            () => assert.fail('a command after its web process ended still worked'),
                            (thrown) => thrown,
                        );
                    assert.match(error.message, LOST);
                    const said = error.message.match(
                        new RegExp(
                            `the web process ended \\(${ending}\\): pid (\\d+), its peak resident memory (\\d+) MiB`,
                        ),
                    );
                    assert.ok(said, `says it ended (${ending}), which one, and its memory: ${error.message}`);
                    assert.ok(killed.includes(Number(said[1])), `pid ${said[1]} is one of those ended, ${killed}`);
                    assert.ok(Number(said[2]) > 0, `its memory was read before it ended: ${said[2]} MiB`);
                } finally {
                    await engine.close();
                }
            });
        }
    } finally {
        await server.close();
    }
});
