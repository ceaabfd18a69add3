// WebKit, as WebKitGTK: WebKitWebDriver, which speaks classic WebDriver
// over HTTP (plain fetch calls here), driving webkit_window.py, a bare
// WebKitGTK window, on an Xvfb display of the engine's own (WebKitGTK has no
// headless mode). One driver, one session and one display per engine, so
// that engines in parallel processes never share one. See engines.mjs for
// the interface.

import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { env } from 'node:process';
import { fileURLToPath } from 'node:url';

import { descendants } from './busy_threads.mjs';
import { clickSurely } from './click_watch.mjs';
import { findProgram, readChord } from './engine_tools.mjs';

const WINDOW = join(dirname(fileURLToPath(import.meta.url)), 'webkit_window.py');
const PYTHON = '/usr/bin/python3'; // webkit_window.py's own, Debian's, with python3-gi
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const NO_COLLECTOR = "the page has no error collector: webkit_window.py's user script did not run in it";
// How webkit_window.py begins a line on what became of a web process.
const REPORT = 'webkit_window.py reports: ';

// WebDriver's code points for the keys a tab presses.
const KEYS = {
    ArrowLeft: '\uE012',
    ArrowUp: '\uE013',
    ArrowRight: '\uE014',
    ArrowDown: '\uE015',
    Tab: '\uE004',
    Enter: '\uE007',
    Space: '\uE00D',
    Escape: '\uE00C',
    Backspace: '\uE003',
    Delete: '\uE017',
    Home: '\uE011',
    End: '\uE010',
};
const MODIFIERS = { Control: '\uE009', Shift: '\uE008', Alt: '\uE00A' };

// 'Control+Enter' and the like, as WebDriver's key actions: the modifiers
// held, then the key, a named one or a single character.
function chordActions(keys) {
    const { held, key: value } = readChord(keys, KEYS, MODIFIERS);
    return [
        ...held.map((code) => ({ type: 'keyDown', value: code })),
        { type: 'keyDown', value },
        { type: 'keyUp', value },
        ...held.reverse().map((code) => ({ type: 'keyUp', value: code })),
    ];
}

// Text typed one character at a time; a line end is the Enter key.
const typingActions = (text) =>
    [...text].flatMap((character) => {
        const value = character === '\n' ? KEYS.Enter : character;
        return [
            { type: 'keyDown', value },
            { type: 'keyUp', value },
        ];
    });

const driverProgram = () => findProgram(['WebKitWebDriver'], 'ARRAY_DEMO_WEBKIT_DRIVER');
const xvfbProgram = () => findProgram(['Xvfb'], 'ARRAY_DEMO_XVFB');

// Every process an engine started (Xvfb, the driver), ended when this one
// exits, or is told to stop, before the engine is closed.
const started = new Set();
let watching = false;
function endAtExit() {
    if (watching) return;
    watching = true;
    process.on('exit', () => {
        for (const child of started) child.kill('SIGKILL');
    });
    for (const [signal, number] of [
        ['SIGINT', 2],
        ['SIGTERM', 15],
    ]) {
        process.once(signal, () => process.exit(128 + number));
    }
}

function start(program, args, options) {
    endAtExit();
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    started.add(child);
    child.on('exit', () => started.delete(child));
    // The last few KiB of what it printed, for the message when it fails.
    child.said = '';
    const keep = (data) => {
        child.said = (child.said + data).slice(-4096);
    };
    child.stdout?.on('data', keep);
    child.stderr?.on('data', keep);
    keepReports(child);
    return child;
}

// The last few lines webkit_window.py wrote on how its web processes
// ended or stopped answering: the browser writes to the driver's standard
// error, which is this one's pipe. Each goes on to this process's standard
// error as it comes, for a case that fails by a timer of its own.
function keepReports(child) {
    child.reports = [];
    for (const stream of [child.stdout, child.stderr]) {
        let partial = '';
        stream?.on('data', (data) => {
            const lines = (partial + data).split('\n');
            partial = lines.pop();
            const reports = lines.filter((line) => line.startsWith(REPORT)).map((line) => line.slice(REPORT.length));
            for (const report of reports) process.stderr.write(`WebKit: ${report}\n`);
            child.reports = [...child.reports, ...reports].slice(-8);
        });
    }
}

// Ends the process and what it started (the driver starts the browser,
// which, should the display fail, might outlive it), and lets go of its
// pipes.
async function stop(child) {
    const family = descendants(child.pid);
    if (child.exitCode === null && child.signalCode === null) {
        await new Promise((resolve) => {
            const hard = setTimeout(() => child.kill('SIGKILL'), 3000);
            child.once('exit', () => {
                clearTimeout(hard);
                resolve();
            });
            child.kill('SIGTERM');
        });
    }
    for (const pid of family) {
        try {
            process.kill(pid, 'SIGKILL');
        } catch {
            // Already ended with its parent.
        }
    }
    for (const stream of child.stdio) stream?.destroy();
}

// An Xvfb on a display it chooses itself (-displayfd): its number.
function startDisplay() {
    const xvfb = start(xvfbProgram().path, ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
    });
    return new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => {
            reject(new Error(`Xvfb gave no display within 10 s: ${xvfb.said}`));
            stop(xvfb);
        }, 10000);
        xvfb.stdio[3].on('data', (data) => {
            text += data;
            if (text.includes('\n')) {
                clearTimeout(timer);
                resolve({ xvfb, display: `:${text.trim()}` });
            }
        });
        xvfb.once('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`Xvfb exited (${code}): ${xvfb.said}`));
        });
    });
}

function freePort() {
    return new Promise((resolve, reject) => {
        const server = createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WebKitTab {
    constructor(engine, handle) {
        this.engine = engine;
        this.handle = handle;
        this.errors = [];
        this.requests = null; // WebDriver tells nothing of what a page asks for
    }

    // One command on this tab's window, after the ones before it.
    run(job) {
        return this.engine.serial(async () => {
            await this.engine.switchTo(this.handle);
            return job();
        });
    }

    // Brings in what the page logged since the last command: the errors
    // are kept in the page (webkit_window.py) until a command fetches them.
    async collectErrors() {
        const script = `const kept = window.__arrayDemoErrors; return kept === undefined ? [${JSON.stringify(NO_COLLECTOR)}] : kept.splice(0);`;
        this.errors.push(...(await this.engine.command('POST', 'execute/sync', { script, args: [] })));
    }

    // The result goes through JSON in the page, so that it comes back as
    // puppeteer's does (no properties that are undefined, say).
    evaluate(fn, ...args) {
        if (typeof fn !== 'function') throw new TypeError('evaluate: give a function');
        const script = `const errors = () => { const kept = window.__arrayDemoErrors; return kept === undefined ? [${JSON.stringify(NO_COLLECTOR)}] : kept.splice(0); };
const given = arguments[0];
return Promise.resolve().then(() => (${fn.toString()}).apply(null, given)).then(
    (value) => ({ json: value === undefined ? undefined : JSON.stringify(value), errors: errors() }),
    (error) => ({ thrown: error instanceof Error ? error.name + ': ' + error.message : String(error), errors: errors() }));`;
        return this.run(async () => {
            const { json, thrown, errors } = await this.engine.command('POST', 'execute/sync', {
                script,
                args: [args],
            });
            this.errors.push(...errors);
            if (thrown !== undefined && thrown !== null) throw new Error(`evaluate: ${thrown}`);
            return json === undefined || json === null ? undefined : JSON.parse(json);
        });
    }

    // Runs a script's text in the page, through the driver: the page's
    // Content-Security-Policy does not apply to it.
    inject(source) {
        return this.run(async () => {
            await this.engine.command('POST', 'execute/sync', { script: `${source}\n;return null;`, args: [] });
            await this.collectErrors();
        });
    }

    press(keys) {
        return this.keyActions(chordActions(keys));
    }

    type(text) {
        return this.keyActions(typingActions(text));
    }

    keyActions(actions) {
        return this.run(async () => {
            await this.engine.command('POST', 'actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
            await this.collectErrors();
        });
    }

    click(selector) {
        return clickSurely(this, selector, () =>
            this.run(async () => {
                const found = await this.engine.command('POST', 'element', { using: 'css selector', value: selector });
                await this.engine.command('POST', `element/${found[ELEMENT]}/click`, {});
                await this.collectErrors();
            }),
        );
    }

    async screenshot(file) {
        await this.evaluate(
            () =>
                new Promise((resolve) => {
                    requestAnimationFrame(() => requestAnimationFrame(resolve));
                }),
        );
        const png = await this.run(() => this.engine.command('GET', 'screenshot'));
        writeFileSync(file, Buffer.from(png, 'base64'));
    }

    // WebDriver says nothing of a page's memory.
    memory() {
        return Promise.resolve(null);
    }

    close() {
        return this.run(() => this.engine.closeWindow(this));
    }
}

class WebKitEngine {
    name = 'webkit';

    constructor({ xvfb, driver, base }) {
        this.xvfb = xvfb;
        this.driver = driver;
        this.base = base;
        this.queue = Promise.resolve();
        this.windows = new Set(); // the windows tabs hold
        this.spare = null; // a window no tab holds, to be used first
        this.current = null;
    }

    serial(job) {
        const result = this.queue.then(job);
        this.queue = result.catch(() => {});
        return result;
    }

    async http(method, path, body, timeout = 60000) {
        let response;
        try {
            response = await fetch(`${this.base}${path}`, {
                method,
                headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
                body: body === undefined ? undefined : JSON.stringify(body),
                signal: AbortSignal.timeout(timeout),
            });
        } catch (error) {
            throw new Error(`WebKitWebDriver: ${method} ${path}: ${error.message}${await this.windowSaid(true)}`, {
                cause: error,
            });
        }
        const { value } = await response.json();
        if (!response.ok) {
            // A page whose web process ended fails the command under way
            // with "unknown error" ("Could not parse script result"), and
            // every one after it with "invalid session id" ("page crash or
            // hang"): the window may know which it was.
            const lost = ['unknown error', 'invalid session id'].includes(value?.error);
            throw new Error(
                `WebKitWebDriver: ${method} ${path}: ${value?.error}: ${value?.message}${await this.windowSaid(lost)}`,
            );
        }
        return value;
    }

    // What webkit_window.py said of its web processes since the last
    // error told it, after a moment for its line to come through the
    // driver's pipe where the page may have been lost; else, where it may
    // have, that it said nothing.
    async windowSaid(lost) {
        if (lost) await pause(500);
        const untold = this.driver.reports.splice(0);
        if (untold.length > 0) return `; webkit_window.py said: ${untold.join(' | ')}`;
        if (!lost) return '';
        return `; webkit_window.py said nothing of its web processes, and is ${this.windowRunning() ? 'still running' : 'gone'}`;
    }

    windowRunning() {
        return descendants(this.driver.pid).some((pid) => {
            try {
                return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(WINDOW);
            } catch {
                return false; // It has gone.
            }
        });
    }

    command(method, path, body) {
        return this.http(method, `/session/${this.session}/${path}`, body);
    }

    async startSession() {
        for (let waited = 0; ; waited += 50) {
            try {
                await this.http('GET', '/status', undefined, 1000);
                break;
            } catch (error) {
                if (waited > 10000 || this.driver.exitCode !== null) {
                    throw new Error(`WebKitWebDriver did not start: ${error.message}; ${this.driver.said}`, {
                        cause: error,
                    });
                }
                await pause(50);
            }
        }
        // Without a display the browser never comes up, and the driver
        // would wait for it for ever. On a busy machine a window takes a
        // while to start: it is given as long as any other command.
        const browserOptions = { binary: WINDOW, args: ['--automation'] };
        let created;
        try {
            created = await this.http(
                'POST',
                '/session',
                { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } } },
                60000,
            );
        } catch (error) {
            throw new Error(`WebKitWebDriver made no session with ${WINDOW}: ${error.message}; ${this.driver.said}`, {
                cause: error,
            });
        }
        this.session = created.sessionId;
        this.version = `WebKitGTK ${created.capabilities.browserVersion}`;
        await this.command('POST', 'timeouts', { script: 30000, pageLoad: 30000, implicit: 0 });
        this.spare = this.current = await this.command('GET', 'window');
    }

    async switchTo(handle) {
        if (this.current === handle) return;
        await this.command('POST', 'window', { handle });
        this.current = handle;
    }

    open(url, { width = 1280, height = 900 } = {}) {
        return this.serial(async () => {
            let handle = this.spare;
            this.spare = null;
            if (handle === null) handle = (await this.command('POST', 'window/new', { type: 'window' })).handle;
            await this.switchTo(handle);
            this.windows.add(handle);
            const tab = new WebKitTab(this, handle);
            // The window has no frame and no toolbar: its size is the view's.
            await this.command('POST', 'window/rect', { width, height });
            await this.command('POST', 'url', { url });
            const viewport = await this.command('POST', 'execute/sync', {
                script: 'return [innerWidth, innerHeight];',
                args: [],
            });
            if (viewport[0] !== width || viewport[1] !== height) {
                throw new Error(`WebKit: asked for a ${width}x${height} view, got ${viewport.join('x')}`);
            }
            await tab.collectErrors();
            return tab;
        });
    }

    // The last window stays, blank, for the next tab: closing it would end
    // the session. A closed window leaves WebDriver with no current one,
    // and a new window needs one: another becomes current.
    async closeWindow(tab) {
        this.windows.delete(tab.handle);
        if (this.windows.size === 0) {
            await this.command('POST', 'url', { url: 'about:blank' });
            this.spare = tab.handle;
            return;
        }
        await this.command('DELETE', 'window');
        this.current = null;
        await this.switchTo(this.windows.values().next().value);
    }

    async close() {
        try {
            if (this.session) await this.http('DELETE', `/session/${this.session}`, undefined, 10000);
        } catch {
            // The processes end below all the same.
        }
        await stop(this.driver);
        await stop(this.xvfb);
    }
}

export const webkit = {
    whyUnavailable() {
        const driver = driverProgram();
        if (driver.error) return `WebKitWebDriver was not found: ${driver.error} (install webkit2gtk-driver)`;
        const xvfb = xvfbProgram();
        if (xvfb.error) return `Xvfb, the display WebKitGTK needs, was not found: ${xvfb.error} (install xvfb)`;
        const check = spawnSync(
            PYTHON,
            ['-c', 'import gi; gi.require_version("Gtk", "3.0"); gi.require_version("WebKit2", "4.1")'],
            { encoding: 'utf8' },
        );
        if (check.status !== 0) {
            const said = (check.stderr ?? check.error?.message ?? '').trim().split('\n').at(-1);
            return `${PYTHON} cannot start webkit_window.py: ${said} (install python3-gi gir1.2-webkit2-4.1)`;
        }
        return null;
    },

    async launch() {
        const { xvfb, display } = await startDisplay();
        let engine;
        try {
            const port = await freePort();
            const driver = start(driverProgram().path, [`--port=${port}`], {
                // The display of its own, whatever the session has; no
                // accessibility bus (the page's tree is read from its DOM).
                env: { ...env, DISPLAY: display, GDK_BACKEND: 'x11', WAYLAND_DISPLAY: '', NO_AT_BRIDGE: '1' },
            });
            engine = new WebKitEngine({ xvfb, driver, base: `http://127.0.0.1:${port}` });
            await engine.startSession();
        } catch (error) {
            if (engine) await engine.close();
            else await stop(xvfb);
            throw error;
        }
        return {
            name: 'webkit',
            version: engine.version,
            executable: WINDOW,
            open: (url, viewport) => engine.open(url, viewport),
            processes: () => [engine.driver.pid],
            close: () => engine.close(),
        };
    },
};
