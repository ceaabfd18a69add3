// The bare page the browser benchmarks serve beside the site's own files
// (as /harness.html): it starts the site's compile worker, warms it up, and
// offers window.bench:
//
//   ready()                 { ms, wall }: the worker's own time to 'ready', and the page's
//   compile(source, trace)  { ok, ms, usedPch, wall }: compile()'s ms, and the page's
//   compiled(source, trace) the worker's whole 'compiled' message, for the page's own use
//
// `more`, a module script's text, runs after, and may add to window.bench
// (it may import the site's modules, from the site's top).
export function compileHarness(title, more = '') {
    return `<!doctype html><meta charset="utf-8"><title>${title}</title><script type="module">
const started = performance.now();
const worker = new Worker('workers/compile/compile_worker.js', { type: 'module' });
const answers = new Map();
let last = 0;
const ready = new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
        if (data.type === 'ready') resolve({ ms: data.ms, wall: performance.now() - started });
        else if (data.type === 'unavailable') reject(new Error(data.reason));
        else if (data.type === 'compiled') answers.get(data.id)?.(data);
    };
});
worker.postMessage({ type: 'warm-up' });
const compiled = (source, trace) => new Promise((resolve) => {
    const id = ++last;
    answers.set(id, resolve);
    worker.postMessage({ type: 'compile', id, source, trace });
});
window.bench = {
    ready: () => ready,
    compiled,
    async compile(source, trace) {
        const sent = performance.now();
        const { ok, ms, usedPch } = await compiled(source, trace);
        return { ok, ms, usedPch, wall: performance.now() - sent };
    },
};
</script><script type="module">
${more}
document.documentElement.dataset.state = 'started';
</script>`;
}
