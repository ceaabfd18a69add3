// The library's functions as rewritten for their writes (rewrite.js),
// kept from one rewrite to the next. Nearly all of a linked module's
// functions are the library's, and from one compile of the learner's
// edits to the next their bytes are the same: each is rewritten once, and
// an edit rewrites only what changed. Where the learner's edit moves the
// library's data or its functions' numbers, the bytes that name them
// differ, and those functions are rewritten again.
//
// A function is known by its body's bytes, whole, and by what else its
// rewrite depends on (`salt`: its first scratch local and the hooks'
// numbers): each entry keeps those bytes and is served only where they are
// equal, byte for byte, never by a hash alone. The cache keeps only the
// functions the last rewrite asked for, so that it holds about one
// module's library, however many programs the learner compiles.

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;
// How many of a body's bytes its bucket is chosen by, spread evenly over it.
const SAMPLED = 64;

// FNV-1a of the length and of some of the bytes: a bucket's number, not
// their name. Each entry is then held to all its bytes, so a sample is
// enough, and costs no pass over every body but the comparison's.
function hashOf(bytes) {
    let hash = Math.imul(FNV_OFFSET ^ bytes.length, FNV_PRIME);
    const stride = Math.max(1, Math.floor(bytes.length / SAMPLED));
    for (let i = 0; i < bytes.length; i += stride) hash = Math.imul(hash ^ bytes[i], FNV_PRIME);
    return hash >>> 0;
}

function equalBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}

const find = (bucket, bytes, salt) =>
    bucket?.find((entry) => entry.salt === salt && equalBytes(entry.bytes, bytes)) ?? null;

// createLibraryCache() -> { rewritten(bytes, salt, make), finish() }:
// `rewritten` gives what `make()` gave for a body of these `bytes` and
// this `salt` (a string), from the cache where it holds them, else by
// calling it; `finish()` ends a module's rewrite, and drops every entry it
// did not ask for. What `make` gives is kept as it is: it must not be
// changed after.
export function createLibraryCache() {
    let kept = new Map();
    let asked = new Map();
    const keep = (hash, entry) => {
        if (!asked.has(hash)) asked.set(hash, []);
        asked.get(hash).push(entry);
        return entry.made;
    };
    return {
        rewritten(bytes, salt, make) {
            const hash = hashOf(bytes);
            const again = find(asked.get(hash), bytes, salt);
            if (again !== null) return again.made;
            return keep(hash, find(kept.get(hash), bytes, salt) ?? { bytes: bytes.slice(), salt, made: make() });
        },
        finish() {
            kept = asked;
            asked = new Map();
        },
    };
}
