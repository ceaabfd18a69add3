// Which of an engine's threads are busy: running, or waiting only for a
// core, at every one of a number of looks (Linux's /proc/PID/task/TID/stat,
// state R). A thread caught in a loop is in R at every look; a thread
// that does its work and waits between (a compositor, a timer) is not.
// Read from outside the browser, so that it sees a worker that its own
// page can no longer reach.

import { readdirSync, readFileSync } from 'node:fs';

// The processes a process started, and theirs, from each process's parent
// in /proc/PID/stat.
export function descendants(pid) {
    const children = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
        } catch {
            // It has gone.
        }
    }
    const found = [];
    for (let next = [pid]; next.length > 0;) {
        next = next.flatMap((parent) => children.get(parent) ?? []);
        found.push(...next);
    }
    return found;
}

// The threads of `pids` in state R now, as "PID/TID name".
function runningThreads(pids) {
    const running = new Set();
    for (const pid of pids) {
        let tasks = [];
        try {
            tasks = readdirSync(`/proc/${pid}/task`);
        } catch {
            continue; // It has gone.
        }
        for (const tid of tasks) {
            try {
                const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
                const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
                const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
                if (state === 'R') running.add(`${pid}/${tid} ${name}`);
            } catch {
                // It has gone.
            }
        }
    }
    return running;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The threads of `pids` (and of what they had started as the looks
// began) in state R at each of `looks` looks, `apartMs` apart. The family
// is found once: a look at every process on a busy machine took long
// enough that a run of 5 s ended before the looks did.
export async function busyThreads(pids, { looks = 20, apartMs = 100 } = {}) {
    const family = [...pids, ...pids.flatMap(descendants)];
    let busy = null;
    for (let look = 0; look < looks; look++) {
        const running = runningThreads(family);
        busy = busy === null ? running : new Set([...busy].filter((thread) => running.has(thread)));
        if (busy.size === 0) return [];
        await pause(apartMs);
    }
    return [...busy].sort();
}
