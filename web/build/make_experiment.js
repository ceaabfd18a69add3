// Makes one experiment's source from the lesson's, with the edits that
// experiments.js gives it: the same function the page uses to show that
// source, so the program built and the program shown cannot drift apart.
//
//     node make_experiment.js --list
//         one line per experiment: its name, then "compiles" or "refused"
//     node make_experiment.js --experiment NAME --lesson main.cpp --out DIR/main.cpp

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { argv, exit, stdout } from 'node:process';
import { parseArgs } from 'node:util';

import { EXPERIMENTS, EditProblem, applyEdits } from '../lesson/experiments.js';

class UsageError extends Error {}

// A name becomes a directory, a target and a key of the page's table of
// programs, where "lesson" is the lesson's own.
const NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

function checkNames(experiments) {
    const seen = new Set();
    for (const { name } of experiments) {
        if (!NAME.test(name) || name === 'lesson') {
            throw new UsageError(`experiment "${name}": a name must be lower-case letters, digits and single hyphens, and not "lesson"`);
        }
        if (seen.has(name)) throw new UsageError(`experiment "${name}" is listed twice`);
        seen.add(name);
    }
}

function listing(experiments) {
    return experiments.map(({ name, compiles }) => `${name} ${compiles ? 'compiles' : 'refused'}\n`).join('');
}

function findExperiment(name) {
    const experiment = EXPERIMENTS.find((candidate) => candidate.name === name);
    if (!experiment) {
        throw new UsageError(`no experiment is named "${name}"; experiments.js has ${EXPERIMENTS.map((e) => e.name).join(', ')}`);
    }
    return experiment;
}

function makeExperiment({ experiment, lesson, out }) {
    const { source } = applyEdits(readFileSync(lesson, 'utf8'), findExperiment(experiment));
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, source);
}

try {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: {
            list: { type: 'boolean' },
            experiment: { type: 'string' },
            lesson: { type: 'string' },
            out: { type: 'string' },
        },
    });
    checkNames(EXPERIMENTS);
    if (values.list) {
        stdout.write(listing(EXPERIMENTS));
    } else if (values.experiment && values.lesson && values.out) {
        makeExperiment(values);
    } else {
        throw new UsageError('usage: node make_experiment.js --list | --experiment NAME --lesson main.cpp --out DIR/main.cpp');
    }
} catch (error) {
    if (!(error instanceof EditProblem || error instanceof UsageError || error.code === 'ENOENT')) throw error;
    console.error(`make_experiment: ${error.message}`);
    exit(1);
}
