#!/usr/bin/env bash
# Start-up cost of array_demo beside the same lesson written with C stdio and
# beside an empty process (true): wall-clock time, instructions, write calls
# and binary size; and array_demo with its C++ runtime linked dynamically
# ("shared rt"). A benchmark: it measures and prints, and asserts nothing.
#
#   bench/startup.sh            (RUNS=1000 bench/startup.sh for more runs)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench"
runs=${RUNS:-300}

missing=()
for tool in cmake g++ gcc hyperfine valgrind strace; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
        packages=()
        for tool in "${missing[@]}"; do
            case $tool in g++) packages+=(g++) ;; gcc) packages+=(gcc) ;; *) packages+=("$tool") ;; esac
        done
        echo "installing ${packages[*]}" >&2
        apt-get update >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}" >&2
    else
        echo "startup.sh: missing ${missing[*]}; on Debian: apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

# array_demo as the README's run command builds it, and with the C++ runtime
# linked dynamically for comparison; the C version as a C programmer would
# build it.
mkdir -p "$out"
cmake -S "$root" -B "$out/program" -DBUILD_TESTING=OFF >"$out/build.log"
cmake --build "$out/program" >>"$out/build.log"
cmake -S "$root" -B "$out/shared" -DBUILD_TESTING=OFF -DARRAY_DEMO_STATIC_RUNTIME=OFF >>"$out/build.log"
cmake --build "$out/shared" >>"$out/build.log"
gcc -O2 "$root/bench/baseline.c" -o "$out/baseline"

names=(array_demo "C stdio" true "shared rt")
commands=("$out/program/array_demo" "$out/baseline" "$(type -P true)" "$out/shared/array_demo")

hyperfine -N --warmup 50 --runs "$runs" --export-csv "$out/wall.csv" "${commands[@]}" >"$out/hyperfine.log" 2>&1

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

writes() {
    strace -f -c -e trace=write -o "$out/strace.txt" "$1" >/dev/null
    awk '$NF == "write" { calls = $4 } END { print calls + 0 }' "$out/strace.txt"
}

echo "array_demo vs the same lesson in C, $runs runs each (hyperfine -N), $(uname -m), $(g++ --version | head -n 1)"
printf '%-12s %14s %7s %14s %7s %7s %12s\n' program "median wall" "vs C" instructions "vs C" writes "size"
{
    for i in "${!commands[@]}"; do
        median=$(awk -F, -v n=$((i + 2)) 'NR == n { print $4 }' "$out/wall.csv")
        printf '%s\t%s\t%s\t%s\t%s\n' "${names[$i]}" "$median" "$(instructions "${commands[$i]}")" \
            "$(writes "${commands[$i]}")" "$(stat -L -c %s "${commands[$i]}")"
    done
} | awk -F'\t' '
    { name[NR] = $1; wall[NR] = $2; ins[NR] = $3; wr[NR] = $4; size[NR] = $5 }
    END {
        for (i = 1; i <= NR; i++)
            printf "%-12s %11.3f ms %6.2fx %14d %6.2fx %7d %10d B\n",
                name[i], wall[i] * 1000, wall[i] / wall[2], ins[i], ins[i] / ins[2], wr[i], size[i]
    }'
