// The program's output, as it printed it, up to the current step.

// Shows the first `count` of `lines` in `pre`, each with its line end, the
// last one marked as the current one.
export function showOutput(pre, lines, count) {
    pre.replaceChildren(
        ...lines.slice(0, count).map((text, i) => {
            const span = document.createElement('span');
            span.className = i === count - 1 ? 'output-line current' : 'output-line';
            span.textContent = `${text}\n`;
            return span;
        }),
    );
}
