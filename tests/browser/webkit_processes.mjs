// The processes WebKit's glue starts (engine_webkit.mjs): an Xvfb on a
// display of its own, and WebKitWebDriver, which starts webkit_window.py.
// Each is ended when this process exits, keeps the last of what it
// printed for the message when it fails, and passes on what
// webkit_window.py reports of its web processes.
//
//   start(program, args, options)   the child, with .said and .reports
//   stop(child)                     it and what it started, ended
//   startDisplay()                  { xvfb, display }
//   freePort()                      a port on loopback that no one holds

import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

import { descendants } from './busy_threads.mjs';
import { findProgram } from './engine_tools.mjs';

// How webkit_window.py begins a line on what became of a web process.
const REPORT = 'webkit_window.py reports: ';

export const driverProgram = () => findProgram(['WebKitWebDriver'], 'ARRAY_DEMO_WEBKIT_DRIVER');
export const xvfbProgram = () => findProgram(['Xvfb'], 'ARRAY_DEMO_XVFB');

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

export function start(program, args, options) {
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
export async function stop(child) {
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
export function startDisplay() {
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

export function freePort() {
    return new Promise((resolve, reject) => {
        const server = createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}
