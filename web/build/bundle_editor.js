// Bundles the site's editor (site/editor.js, with CodeMirror from npm) into one module
// for the site, with esbuild, the site's one bundler; and writes the
// licences of the packages bundled into it, which the minified file no
// longer carries.
//
//     node bundle_editor.js --node-modules <folder> --out <editor.js> --licences <file.txt>

import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, join, resolve } from 'node:path';
import { argv, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const site = join(dirname(fileURLToPath(import.meta.url)), '..', 'site');

// The package folder an input of the bundle came from: node_modules/NAME
// or node_modules/@SCOPE/NAME.
function packageOf(input) {
    const parts = input.split(/[\\/]/);
    const at = parts.lastIndexOf('node_modules');
    if (at < 0) return null;
    const length = parts[at + 1].startsWith('@') ? 2 : 1;
    return parts.slice(0, at + 1 + length).join('/');
}

function licenceOf(folder) {
    const name = readdirSync(folder).find((file) => /^(licen[cs]e|copying)(\.\w+)?$/i.test(file));
    if (name === undefined) throw new Error(`${folder} has no licence file`);
    const { name: packageName, version } = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
    return `${packageName} ${version}\n\n${readFileSync(join(folder, name), 'utf8').trim()}\n`;
}

try {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: { 'node-modules': { type: 'string' }, out: { type: 'string' }, licences: { type: 'string' } },
    });
    if (!values['node-modules'] || !values.out || !values.licences) {
        throw new Error('usage: node bundle_editor.js --node-modules <folder> --out <editor.js> --licences <file.txt>');
    }
    const nodeModules = resolve(values['node-modules']);
    const esbuild = createRequire(join(nodeModules, 'package.json'))('esbuild');
    const result = await esbuild.build({
        entryPoints: [join(site, 'editor.js')],
        bundle: true,
        format: 'esm',
        minify: true,
        target: ['es2022'],
        nodePaths: [nodeModules],
        outfile: resolve(values.out),
        metafile: true,
        logLevel: 'warning',
        absWorkingDir: site,
    });
    const packages = new Set(Object.keys(result.metafile.inputs).map((input) => packageOf(join(site, input))).filter(Boolean));
    const texts = [...packages].sort().map(licenceOf);
    mkdirSync(dirname(values.licences), { recursive: true });
    writeFileSync(values.licences, `The site's editor, ${basename(values.out)}, bundles these packages from npm. `
        + `Their licences:\n\n${texts.join('\n\n')}`);
} catch (error) {
    console.error(`bundle_editor: ${error.message}`);
    exit(1);
}
