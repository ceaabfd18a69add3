// What the benchmarks say of a list of times: its median, and its spread.

// The middle value; of an even count, the mean of the middle two.
export function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
}

// { median, fastest, slowest, count } of a list of times.
export function spread(times) {
    return { median: median(times), fastest: Math.min(...times), slowest: Math.max(...times), count: times.length };
}
