// A web server on 127.0.0.1, on a port of its own, for the files under a
// root: what the browser cases (through engines.mjs), the site's fetch
// cases (tests/site/fetch.test.mjs) and the benchmarks (bench/) serve the
// built page and site from.
//
//   const server = await serve(root, { headers, cache, pages })
//   server.url(relativePath)   the URL of a path under root, / between folders
//   server.requests            every request's URL as sent (path and query), in order,
//                              whether it was there or not
//   server.answers             each answer, in order: { path, status, bytes } (bytes of body sent)
//   server.close()
//
// A file under root is answered to GET and HEAD with a Content-Type by its
// name and its Content-Length; anything else is 404. The options:
//
//   headers(file)   headers for a file found (its absolute path), over the
//                   defaults (one set to undefined is left out); null answers
//                   it 404, as if it were not there
//   cache           'no-store' (the default): nothing kept; or { maxAge: s },
//                   as a static host (GitHub Pages) serves: an ETag and
//                   Cache-Control: max-age=s, and 304 to a request that
//                   brings the ETag back
//   pages           { '/path': html }: pages served at those paths, uncached,
//                   as if they were files under root
//   gzip(file)      true where a file found is to be gzipped as it is sent,
//                   as a host that compresses on the fly: Content-Encoding:
//                   gzip, and no Content-Length (bytes counts what was sent)

import { createHash } from 'node:crypto';
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, resolve, sep } from 'node:path';
import { createGzip } from 'node:zlib';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.gz': 'application/gzip',
};

// The file under `top` that `url` names, or null.
function fileFor(top, url) {
    try {
        const path = resolve(top, `.${decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname)}`);
        return path.startsWith(top + sep) && statSync(path).isFile() ? path : null;
    } catch {
        return null; // not a file, or not a path at all
    }
}

export function serve(root, { headers = () => ({}), cache = 'no-store', pages = {}, gzip = () => false } = {}) {
    const top = resolve(root);
    const requests = [];
    const answers = [];
    const server = createServer((request, response) => {
        requests.push(request.url);
        let path = request.url;
        try {
            path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        } catch {
            // Kept as sent; it names no file.
        }
        // body: null, a string, or a function that opens a stream of it.
        const answer = (status, head, body = null, bytes = 0) => {
            response.writeHead(status, head);
            const sent = body !== null && request.method !== 'HEAD';
            answers.push({ path, status, bytes: sent ? bytes : 0 });
            if (!sent) response.end();
            else if (typeof body === 'string') response.end(body);
            else body().pipe(response);
        };
        if (!['GET', 'HEAD'].includes(request.method)) {
            answer(404, {});
            return;
        }
        if (Object.hasOwn(pages, path)) {
            const page = Buffer.from(pages[path]);
            answer(
                200,
                { 'Content-Type': TYPES['.html'], 'Content-Length': page.length, 'Cache-Control': 'no-store' },
                pages[path],
                page.length,
            );
            return;
        }
        const file = fileFor(top, request.url);
        const own = file === null ? null : headers(file);
        if (own === null) {
            answer(404, {});
            return;
        }
        const { size, mtimeMs } = statSync(file);
        const caching = { 'Cache-Control': 'no-store' };
        if (cache !== 'no-store') {
            caching['Cache-Control'] = `max-age=${cache.maxAge}`;
            caching.ETag = `"${createHash('sha1').update(`${file}:${size}:${mtimeMs}`).digest('hex')}"`;
            if (request.headers['if-none-match'] === caching.ETag) {
                answer(304, caching);
                return;
            }
        }
        const head = {
            'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
            'Content-Length': size,
            ...caching,
            ...own,
        };
        if (gzip(file)) {
            head['Content-Length'] = undefined;
            head['Content-Encoding'] = 'gzip';
            response.writeHead(
                200,
                Object.fromEntries(Object.entries(head).filter(([, value]) => value !== undefined)),
            );
            const sent = { path, status: 200, bytes: 0 };
            answers.push(sent);
            if (request.method === 'HEAD') {
                response.end();
                return;
            }
            const packed = createReadStream(file).pipe(createGzip());
            packed.on('data', (chunk) => {
                sent.bytes += chunk.length;
            });
            packed.pipe(response);
            return;
        }
        answer(
            200,
            Object.fromEntries(Object.entries(head).filter(([, value]) => value !== undefined)),
            () => createReadStream(file),
            size,
        );
    });
    return new Promise((started, failed) => {
        server.once('error', failed);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            started({
                url: (relativePath) =>
                    `http://127.0.0.1:${port}/${relativePath.split('/').map(encodeURIComponent).join('/')}`,
                requests,
                answers,
                close: () =>
                    new Promise((closed) => {
                        server.close(closed);
                        server.closeAllConnections();
                    }),
            });
        });
    });
}
