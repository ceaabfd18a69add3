// Unpacks a module as the page builders pack it (web/build/page_text.js):
// an entry of the page's table of modules, one of
//
//     { packed: 'gzip', data, size, crc32 }           the module, gzipped
//     { packed: 'patch', base, data, size, crc32 }    a patch (module_patch.js)
//                                                     against the module named
//                                                     `base`, gzipped
//
// `data` in base64; `size` and `crc32` those of the module itself. A module
// that does not unpack to that size and CRC-32 is refused, as damaged,
// never handed on to run: gzip checks its own bytes, but not what a patch
// makes of them.

import { bytesFromBase64 } from './base64.js';
import { streamBytes } from '../bytes/concat_bytes.js';
import { crc32 } from './crc32.js';
import { applyPatch } from './module_patch.js';

// Read chunk by chunk, not by a Response: Firefox logs the error of a
// Response's stream to the console even when it is caught.
function gunzip(bytes) {
    return streamBytes(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')));
}

const hex = (crc) => crc.toString(16).padStart(8, '0');

function checked(bytes, { size, crc32: expected }) {
    if (bytes.length !== size) throw new Error(`it unpacks to ${bytes.length} bytes, not ${size}`);
    const found = crc32(bytes);
    if (found !== expected) throw new Error(`its CRC-32 is ${hex(found)}, not ${hex(expected)}`);
    return bytes;
}

// The module's bytes from its entry. `moduleNamed(name)` gives the bytes
// of another module of the same table, for a patch's base. Throws, naming
// the module, if the entry is not one of the two above or its bytes are
// damaged.
export async function unpackModule(name, entry, moduleNamed) {
    if (entry.packed !== 'gzip' && entry.packed !== 'patch') {
        throw new Error(`the module ${name} is packed in a way this page cannot read ("${entry.packed}")`);
    }
    const base = entry.packed === 'patch' ? await moduleNamed(entry.base) : null;
    try {
        const unzipped = await gunzip(bytesFromBase64(entry.data));
        return checked(base === null ? unzipped : applyPatch(base, unzipped), entry);
    } catch (error) {
        // The engines' own words end in a full stop, or do not.
        const why = error.message.replace(/\.$/, '');
        throw new Error(`the copy of the module ${name} in this page is damaged: ${why}`, { cause: error });
    }
}
