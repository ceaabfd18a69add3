// How the pages write numbers in words: counts, sizes and times, each
// written one way wherever the pages say it.

// A count as English writes it: 10,000.
export const counted = (count) => count.toLocaleString('en');

// A count of lines: "1 line", "2,000 lines".
export const lines = (count) => `${counted(count)} line${count === 1 ? '' : 's'}`;

// A size that is a whole number of mebibytes, as the limits are: "64 MiB".
export const mebibytes = (bytes) => `${bytes / 1048576} MiB`;

// A size rounded to a tenth of its unit: "12 bytes", "1.5 KiB", "3.0 MiB".
export function roundedSize(bytes) {
    if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
    if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
    return `${bytes} bytes`;
}

// A size exact below 1 MiB, so that a size just over a cap never reads as
// the cap: "256 KiB", "262,145 bytes", "8.4 MiB".
export function exactSize(bytes) {
    if (bytes < 1024 * 1024) {
        return bytes % 1024 === 0 && bytes > 0 ? `${bytes / 1024} KiB` : `${counted(bytes)} bytes`;
    }
    return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
}

// A time in seconds to a tenth, the tenth always written: "0.2 s", "5.0 s".
export const tenthsOfSeconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// A time in seconds to a tenth, as short as it reads: "0.5 s", "60 s".
export const seconds = (ms) => `${Math.round(ms / 100) / 10} s`;
