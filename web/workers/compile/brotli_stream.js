// Unpacking brotli as a stream: with the browser's own
// DecompressionStream('brotli') where it has one (Firefox), else with the
// site's copy of the brotli-dec-wasm package (brotli/ at the site's top),
// loaded once, on first need.
//
//   const unbrotli = brotliStreams(loadDecoder, { native = true })
//   await unbrotli()   a TransformStream from brotli to the bytes it holds
//
// loadDecoder() resolves to the decoder's module, initialised
// (loadBrotliDecoder); native: false leaves the browser's own unused. A stream that is not brotli, or that ends early,
// or goes on past its end, errors, saying so.

// How much the decoder unpacks at a time: its buffer is allocated per
// call, and a slow link brings a chunk of a few kilobytes at a time, so a
// larger one costs more than it saves (decoding the compiler's core, in
// Node: 0.38 s with 1 MiB, 0.22 s with 256 KiB, fed 2.5 KB at a time).
const OUTPUT_CHUNK = 1 << 18;

// The browser's own, where it has one: Chromium throws a TypeError for
// the format, WebKit a NotSupportedError.
function nativeBrotli() {
    try {
        return new DecompressionStream('brotli');
    } catch {
        return null;
    }
}

// The decoder's own error, as it throws it (a string or a number), said.
function decodingError(thrown) {
    const what = thrown instanceof Error ? thrown.message : String(thrown);
    return new Error(`the brotli data is damaged or not brotli (the decoder said: ${what})`);
}

function wasmBrotli({ DecompressStream, BrotliStreamResultCode: CODE }) {
    const state = new DecompressStream();
    let finished = false;
    // One call of the decoder on what is left of `input`: how much of it
    // was taken and what came of it.
    const step = (input) => {
        let result;
        try {
            result = state.decompress(input, OUTPUT_CHUNK);
        } catch (thrown) {
            throw decodingError(thrown);
        }
        const { buf, code } = result;
        const taken = result.input_offset;
        result.free();
        return { buf, code, taken };
    };
    return new TransformStream({
        transform(chunk, controller) {
            let offset = 0;
            while (!finished) {
                const { buf, code, taken } = step(chunk.subarray(offset));
                offset += taken;
                if (buf.length > 0) controller.enqueue(buf);
                if (code === CODE.ResultSuccess) finished = true;
                else if (code === CODE.NeedsMoreInput) return;
            }
            if (offset < chunk.length) throw new Error('the brotli data goes on past its end');
        },
        flush() {
            state.free();
            if (!finished) throw new Error('the brotli data ended early');
        },
    });
}

// The decoder's module (brotli_dec_wasm.js, as the package builds it for
// the web) imported from moduleUrl, and its WebAssembly from the
// Response that wasmResponse() resolves to: given, so that the decoder
// fetches nothing of its own.
export async function loadBrotliDecoder(moduleUrl, wasmResponse) {
    const decoder = await import(String(moduleUrl));
    await decoder.default({ module_or_path: wasmResponse() });
    return decoder;
}

export function brotliStreams(loadDecoder, { native = true } = {}) {
    let loading = null;
    return async () => {
        const own = native ? nativeBrotli() : null;
        if (own !== null) return own;
        loading ??= loadDecoder();
        loading.catch(() => {
            loading = null; // tried again by the next file
        });
        return wasmBrotli(await loading);
    };
}
