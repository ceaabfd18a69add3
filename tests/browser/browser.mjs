// Starting the installed Chromium, opening a page in it and watching what
// the page asks for and logs.

import { createReadStream } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';
import { getuid } from 'node:process';

export async function launchBrowser(executablePath, toolsDir) {
    const puppeteer = createRequire(join(toolsDir, 'package.json'))('puppeteer-core');
    return puppeteer.launch({
        executablePath,
        headless: true,
        args: [
            // Chromium's sandbox cannot start as root (in a container, say).
            ...(getuid?.() === 0 ? ['--no-sandbox'] : []),
            '--disable-gpu',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    });
}

// Opens `url` in a new tab and waits until the page has run the program;
// returns the tab with every request it made and every error it logged.
export async function openPage(browser, url, viewport = { width: 1280, height: 900 }) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const requests = [];
    const errors = [];
    page.on('request', (request) => requests.push(request.url()));
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await page.waitForSelector('html[data-state]', { timeout: 10000 });
    return { page, requests, errors };
}

// A web server on loopback that serves one file at /<its name>.
export function serveFile(file) {
    const name = `/${basename(file)}`;
    const server = createServer((request, response) => {
        if (request.url !== name) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => {
            resolve({ url: `http://127.0.0.1:${server.address().port}${name}`, close: () => server.close() });
        });
    });
}
