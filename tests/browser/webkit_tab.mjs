// A tab of WebKit's glue: one window of webkit_window.py, driven by
// WebDriver commands through its session (webkit_session.mjs), each after
// the ones before it. See engines.mjs for what a tab does.

import { writeFileSync } from 'node:fs';

import { clickSurely } from './click_watch.mjs';
import { readChord } from './engine_tools.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const NO_COLLECTOR = "the page has no error collector: webkit_window.py's user script did not run in it";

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

export class WebKitTab {
    constructor(session, handle) {
        this.session = session;
        this.handle = handle;
        this.errors = [];
        this.requests = null; // WebDriver tells nothing of what a page asks for
    }

    // One command on this tab's window, after the ones before it.
    run(job) {
        return this.session.serial(async () => {
            await this.session.switchTo(this.handle);
            return job();
        });
    }

    // Brings in what the page logged since the last command: the errors
    // are kept in the page (webkit_window.py) until a command fetches them.
    async collectErrors() {
        const script = `const kept = window.__arrayDemoErrors; return kept === undefined ? [${JSON.stringify(NO_COLLECTOR)}] : kept.splice(0);`;
        this.errors.push(...(await this.session.command('POST', 'execute/sync', { script, args: [] })));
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
            const { json, thrown, errors } = await this.session.command('POST', 'execute/sync', {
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
            await this.session.command('POST', 'execute/sync', { script: `${source}\n;return null;`, args: [] });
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
            await this.session.command('POST', 'actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
            await this.collectErrors();
        });
    }

    click(selector) {
        return clickSurely(this, selector, () =>
            this.run(async () => {
                const found = await this.session.command('POST', 'element', { using: 'css selector', value: selector });
                await this.session.command('POST', `element/${found[ELEMENT]}/click`, {});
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
        const png = await this.run(() => this.session.command('GET', 'screenshot'));
        writeFileSync(file, Buffer.from(png, 'base64'));
    }

    // WebDriver says nothing of a page's memory.
    memory() {
        return Promise.resolve(null);
    }

    close() {
        return this.run(() => this.session.closeWindow(this));
    }
}
