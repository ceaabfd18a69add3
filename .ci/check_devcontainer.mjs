// Checks .devcontainer/ as far as one can without a container engine: the
// configuration reads as JSON with comments, names its Dockerfile and the
// extensions a learner needs, and the Dockerfile installs only packages
// that .ci/run installs too, by the same names.
//
//     node .ci/check_devcontainer.mjs

import { existsSync, readFileSync } from 'node:fs';
import { exit } from 'node:process';

const problems = [];
const config = JSON.parse(readFileSync('.devcontainer/devcontainer.json', 'utf8').replace(/^\s*\/\/.*$/gm, ''));

const dockerfile = config.build?.dockerfile;
if (!dockerfile || !existsSync(`.devcontainer/${dockerfile}`)) {
    problems.push(`build.dockerfile should name a file in .devcontainer/, not ${JSON.stringify(dockerfile)}`);
}
const extensions = config.customizations?.vscode?.extensions ?? [];
for (const needed of ['ms-vscode.cmake-tools', 'ms-vscode.cpptools']) {
    if (!extensions.includes(needed)) problems.push(`customizations.vscode.extensions lacks ${needed}`);
}

if (dockerfile && existsSync(`.devcontainer/${dockerfile}`)) {
    const text = readFileSync(`.devcontainer/${dockerfile}`, 'utf8');
    if (!/^FROM \S+:bookworm\b/m.test(text)) problems.push(`${dockerfile} is not based on a Debian bookworm image`);
    const install = /apt-get install -y --no-install-recommends \\\n([^&]*)&&/.exec(text);
    const packages = install ? install[1].split(/[\s\\]+/).filter(Boolean) : [];
    const ciRun = readFileSync('.ci/run', 'utf8');
    const ciPackages = new Set(
        /^packages=\(\n([\s\S]*?)^\)/m
            .exec(ciRun)[1]
            .split('\n')
            .map((line) => line.replace(/#.*/, ''))
            .join(' ')
            .trim()
            .split(/\s+/),
    );
    if (packages.length === 0) problems.push(`${dockerfile} installs no package with apt-get`);
    for (const name of packages) {
        if (!ciPackages.has(name)) problems.push(`${dockerfile} installs ${name}, which .ci/run does not`);
    }
}

for (const problem of problems) console.log(`.devcontainer: ${problem}`);
exit(problems.length > 0 ? 1 : 0);
