// Chromium (Blink) over the DevTools protocol and Firefox (Gecko) over
// WebDriver BiDi, both driven by puppeteer-core, which starts the installed
// browser and downloads none. See engines.mjs for the interface.

import { createRequire } from 'node:module';
import { join } from 'node:path';
import { getuid } from 'node:process';

import { clickSurely } from './click_watch.mjs';
import { findProgram, readChord, toolsDir } from './engine_tools.mjs';

function puppeteer() {
    return createRequire(join(toolsDir(), 'package.json'))('puppeteer-core');
}

// The keys a tab presses, by their names in engines.mjs; puppeteer names
// them alike, but for the space bar, which BiDi knows only as ' '.
const KEYS = {
    ArrowRight: 'ArrowRight',
    ArrowLeft: 'ArrowLeft',
    ArrowDown: 'ArrowDown',
    ArrowUp: 'ArrowUp',
    Tab: 'Tab',
    Enter: 'Enter',
    Space: ' ',
    Escape: 'Escape',
    Backspace: 'Backspace',
    Delete: 'Delete',
    Home: 'Home',
    End: 'End',
};
const MODIFIERS = { Control: 'Control', Shift: 'Shift', Alt: 'Alt' };

class PuppeteerTab {
    constructor(page, { watchRequests, tellsMemory }) {
        this.page = page;
        this.tellsMemory = tellsMemory;
        this.errors = [];
        // What the browser says the page asked for: Chromium only, as
        // Firefox sends no request events for file:// pages over BiDi.
        this.requests = watchRequests ? [] : null;
        if (watchRequests) page.on('request', (request) => this.requests.push(request.url()));
        page.on('console', (message) => {
            if (message.type() === 'error') this.errors.push(message.text());
        });
        page.on('pageerror', (error) => this.errors.push(error.message ?? String(error)));
    }

    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }

    // Runs a script's text in the page, through the driver: the page's
    // Content-Security-Policy does not apply to it.
    async inject(source) {
        await this.page.evaluate(source);
    }

    async press(keys) {
        const { held: modifiers, key } = readChord(keys, KEYS, MODIFIERS);
        for (const modifier of modifiers) await this.page.keyboard.down(modifier);
        await this.page.keyboard.press(key);
        for (const modifier of modifiers.reverse()) await this.page.keyboard.up(modifier);
    }

    type(text) {
        return this.page.keyboard.type(text);
    }

    click(selector) {
        return clickSurely(this, selector, () => this.page.click(selector));
    }

    async screenshot(file) {
        await this.page.evaluate(
            () =>
                new Promise((resolve) => {
                    requestAnimationFrame(() => requestAnimationFrame(resolve));
                }),
        );
        await this.page.screenshot({ path: file });
    }

    // The bytes the page's own thread holds in JavaScript, in Chromium:
    // V8's heap, Blink's (the DOM's) and the backing stores of its
    // ArrayBuffers, which V8's heap alone leaves out. Garbage not yet
    // collected counts too. Firefox tells nothing of it over BiDi: null.
    async memory() {
        if (!this.tellsMemory) return null;
        this.cdp ??= await this.page.createCDPSession();
        const heap = await this.cdp.send('Runtime.getHeapUsage');
        return heap.usedSize + (heap.embedderHeapUsedSize ?? 0) + (heap.backingStorageSize ?? 0);
    }

    close() {
        return this.page.close();
    }
}

const conditions = ({ bitsPerSecond, latencyMs }) => ({
    offline: false,
    latency: latencyMs,
    downloadThroughput: bitsPerSecond / 8,
    uploadThroughput: bitsPerSecond / 8,
});

// The page's own requests, and each worker's as it starts: a dedicated
// worker fetches through a target of its own.
async function throttle(page, network) {
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', conditions(network));
    page.on('workercreated', (worker) => {
        worker.client
            .send('Network.enable')
            .then(() => worker.client.send('Network.emulateNetworkConditions', conditions(network)))
            .catch(() => {}); // a worker that has already ended
    });
}

function puppeteerEngine({ name, title, programs, install, launchOptions, watchRequests, tellsMemory, version }) {
    const executable = () => findProgram(programs, `ARRAY_DEMO_${name.toUpperCase()}`);
    return {
        whyUnavailable() {
            const found = executable();
            return found.error ? `${title} was not found: ${found.error} (install ${install})` : null;
        },
        async launch() {
            const executablePath = executable().path;
            const browser = await puppeteer().launch({ executablePath, headless: true, ...launchOptions });
            return {
                name,
                version: `${title} ${version(await browser.version())}`,
                executable: executablePath,
                // `network`: { bitsPerSecond, latencyMs }, a slow link for
                // the page and its workers, from before it is opened
                // (Chromium only, over the DevTools protocol).
                async open(url, { width = 1280, height = 900, network = null } = {}) {
                    const page = await browser.newPage();
                    await page.setViewport({ width, height });
                    const tab = new PuppeteerTab(page, { watchRequests, tellsMemory });
                    if (network !== null) await throttle(page, network);
                    await page.goto(url);
                    return tab;
                },
                processes: () => [browser.process().pid],
                close: () => browser.close(),
            };
        },
    };
}

export const chromium = puppeteerEngine({
    name: 'chromium',
    title: 'Chromium',
    programs: ['chromium', 'chromium-browser', 'google-chrome'],
    install: 'chromium',
    watchRequests: true,
    // Over the DevTools protocol (Runtime.getHeapUsage).
    tellsMemory: true,
    version: (product) => product.replace(/^[^/]*\//, ''), // "Chrome/156.0.8078.149"
    launchOptions: {
        // Puppeteer hides a headless Chromium's scrollbars; a learner's
        // Chromium draws them, and the cases claim what shows there.
        ignoreDefaultArgs: ['--hide-scrollbars'],
        args: [
            // Chromium's sandbox cannot start as root (in a container, say).
            ...(getuid?.() === 0 ? ['--no-sandbox'] : []),
            '--disable-gpu',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    },
});

export const firefox = puppeteerEngine({
    name: 'firefox',
    title: 'Firefox',
    programs: ['firefox-esr', 'firefox'],
    install: 'firefox-esr',
    watchRequests: false,
    tellsMemory: false,
    version: (product) => product.replace(/^[^/]*\//, ''), // "firefox/153.9.0"
    launchOptions: {
        browser: 'firefox',
        // Over http Firefox asks for /favicon.ico, which the page's CSP
        // then refuses with an error: the window's icon is none of the page's.
        extraPrefsFirefox: { 'browser.chrome.site_icons': false },
    },
});
