#!/usr/bin/env bash
# The wasm cell's whole suite (its build, then every Node and browser case)
# run RUNS times in a row while a CPU hog (stress-ng, one worker per core)
# keeps every core it may use busy: a case that passes only on a quiet
# machine fails here. It prints each run's time and result, and exits
# non-zero if any run failed.
#
#   bench/under_load.sh                  RUNS=3, all cores
#   CORES=0-8 bench/under_load.sh        the suite and the hog both held to cores 0-8
#
# Each run builds into a folder of its own, build/under-load/N, from
# nothing, as CI does.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
cores=${CORES:-0-$(($(nproc --all) - 1))}

if ! command -v stress-ng >/dev/null; then
    echo "under_load.sh: stress-ng is missing; on Debian: apt-get install stress-ng" >&2
    exit 2
fi

count=$(taskset -c "$cores" nproc)
echo "== a hog on each of $count cores ($cores), $runs runs"
taskset -c "$cores" stress-ng --cpu "$count" --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null || true' EXIT

failed=0
for run in $(seq 1 "$runs"); do
    dir="$root/build/under-load/$run"
    rm -rf "$dir"
    mkdir -p "$root/build/under-load"
    start=$SECONDS
    if taskset -c "$cores" cmake -S "$root" -B "$dir" --preset wasm >"$dir.log" 2>&1 &&
        taskset -c "$cores" cmake --build "$dir" -j "$count" >>"$dir.log" 2>&1 &&
        taskset -c "$cores" ctest --test-dir "$dir" -j 4 --output-on-failure >>"$dir.log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed=1
    fi
    echo "== run $run: $result in $((SECONDS - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg) ($dir.log)"
    grep -E '^[0-9]+% tests passed|\(Failed\)|\(Timeout\)' "$dir.log" || true
done
exit "$failed"
