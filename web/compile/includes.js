// The headers a C++ source includes before its first line of anything
// else: its opening block of #include lines, comments and blank lines.
//
// A precompiled header is read before the first line of the source, so it
// stands in faithfully only for headers the source itself includes there:
// nothing the learner writes can come before them, as nothing came before
// them when the header was precompiled.

// Comments become blanks, line ends kept, so that line numbers still hold.
// (String literals need no care: the first line that holds one ends the
// opening block in any case.)
export function withoutComments(source) {
    // One pass, so that whichever kind of comment opens first holds.
    return source.replace(/\/\*[\s\S]*?(?:\*\/|$)|\/\/[^\n]*/g, (comment) => comment.replace(/[^\n]/g, ' '));
}

const INCLUDE = /^\s*#\s*include\s*[<"]([^>"]+)[>"]\s*$/;

// The headers of the opening block, as written between <> or "", in order.
export function openingIncludes(source) {
    const headers = [];
    for (const line of withoutComments(source).split('\n')) {
        if (line.trim() === '') continue;
        const include = INCLUDE.exec(line);
        if (include === null) break;
        headers.push(include[1]);
    }
    return headers;
}

// Whether the source's opening block includes every one of `headers`.
export function includesAll(source, headers) {
    const opening = new Set(openingIncludes(source));
    return headers.every((header) => opening.has(header));
}
