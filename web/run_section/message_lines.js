// The compiler's message, drawn line by line: the lines that say something
// (`main.cpp:14:35: error: …`, `1 error generated.`) wrap at the box's
// edge, so that none is cut there; the source lines it quotes and the
// carets under them keep their columns, and scroll, as printed. The text
// is the message exactly as the compiler printed it.

// A line of the compiler's own words, rather than a line of the source or
// its carets: a place and a kind, or what it counts or includes.
const SAID = /^(\S+:\d+:\d+: |\S+: (error|warning|note|fatal error)|In file included from |\d+ (errors?|warnings?) )/;

// Draws `text` into `pre`.
export function showMessageLines(pre, text) {
    const lines = text.split(/(?<=\n)/);
    pre.replaceChildren(
        ...lines.map((line) => {
            const span = document.createElement('span');
            span.className = SAID.test(line) ? 'message-line said' : 'message-line';
            span.textContent = line;
            return span;
        }),
    );
}
