// Reads Clang's diagnostics for the lines of the learner's file that an
// error is about.
//
// An error in the learner's file names its line itself. An error that
// Clang finds inside a library header, in a template the learner's code
// instantiated, is about the learner's line that the notes after it lead
// back to ("main.cpp:11:23: note: in instantiation of ... requested
// here"). Clang gives those notes once for a run of errors in the same
// instantiation: the errors after the first are about the same line.

const DIAGNOSTIC = /^(.+?):(\d+):\d+: (fatal error|error|warning|note|remark): /;

export function errorLines(diagnostics, file) {
    const lines = new Set();
    let instantiatedAt = null; // the learner's line the last notes led back to
    let awaiting = false; // an error outside the file, whose notes may yet name its line
    for (const text of diagnostics.split('\n')) {
        const diagnostic = DIAGNOSTIC.exec(text);
        if (diagnostic === null) continue;
        const [, where, line, severity] = diagnostic;
        const inFile = where === file;
        if (severity === 'note') {
            if (awaiting && inFile) {
                instantiatedAt = Number(line);
                lines.add(instantiatedAt);
                awaiting = false;
            }
            continue;
        }
        if (awaiting && instantiatedAt !== null) lines.add(instantiatedAt);
        awaiting = severity.endsWith('error') && !inFile;
        if (severity.endsWith('error') && inFile) lines.add(Number(line));
    }
    if (awaiting && instantiatedAt !== null) lines.add(instantiatedAt);
    return [...lines].sort((a, b) => a - b);
}
