// WebKit's glue's session with WebKitWebDriver, which speaks classic
// WebDriver over HTTP (plain fetch calls here): its commands, one at a
// time, with what webkit_window.py said of its web processes where one
// fails; the session made with webkit_window.py as its browser; and the
// windows its tabs hold (webkit_tab.mjs).

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { descendants } from './busy_threads.mjs';
import { stop } from './webkit_processes.mjs';
import { WebKitTab } from './webkit_tab.mjs';

export const WINDOW = join(dirname(fileURLToPath(import.meta.url)), 'webkit_window.py');

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class WebKitSession {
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

    // Every window closed, the blank one too, and a new blank one made for
    // the next tab: a page's worker that is inside WebAssembly (a compile
    // or a run that was stopped) goes on in WebKitGTK after its page is
    // navigated away from, and ends only with its window. Between cases,
    // so that nothing of one runs on into the next; not as a tab closes,
    // for then the window's blank page keeps what the session has stored
    // in Cache Storage, which a second visit in a new tab finds.
    renewWindows() {
        return this.serial(async () => {
            const fresh = (await this.command('POST', 'window/new', { type: 'window' })).handle;
            for (const handle of [...this.windows, ...(this.spare === null ? [] : [this.spare])]) {
                await this.switchTo(handle);
                await this.command('DELETE', 'window');
                this.current = null;
            }
            this.windows.clear();
            this.spare = fresh;
            await this.switchTo(fresh);
        });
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
