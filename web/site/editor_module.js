// Imports the site's editor (editor.js: CodeMirror, bundled, about half a
// megabyte) by its gzip copy beside it, editor.js.gz, a third of its size:
// a host that compresses nothing would send the bundle whole.
//
//     const { createEditor } = await importEditor();
//
// The copy is unpacked here and imported from a blob: URL, which the
// page's policy lets scripts come from. Where the browser cannot unpack
// gzip, or the copy does not come, the bundle is imported as it is.

const GZIP_MAGIC = [0x1f, 0x8b];

// The bundle's text from the response for its copy. A host may have sent
// the copy with `Content-Encoding: gzip`, and the browser unpacked it
// already: then the bundle's own bytes arrive, and pass as they are.
async function unpacked(response) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes[0] !== GZIP_MAGIC[0] || bytes[1] !== GZIP_MAGIC[1]) return new Blob([bytes]).text();
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).text();
}

async function importCopy() {
    const response = await fetch(new URL('./editor.js.gz', import.meta.url));
    if (!response.ok) throw new Error(`editor.js.gz: ${response.status}`);
    const script = new Blob([await unpacked(response)], { type: 'text/javascript' });
    const url = URL.createObjectURL(script);
    try {
        return await import(url);
    } finally {
        URL.revokeObjectURL(url);
    }
}

export async function importEditor() {
    if (typeof DecompressionStream === 'function') {
        try {
            return await importCopy();
        } catch (error) {
            console.warn(`The editor is fetched whole: its compressed copy could not be used (${error.message})`);
        }
    }
    return import('./editor.js');
}
