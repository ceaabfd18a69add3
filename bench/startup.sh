#!/usr/bin/env bash
# Start-up cost of array_demo beside the same lesson written with C stdio and
# beside an empty process (true): wall-clock time, instructions, write calls
# and binary size; and array_demo with its C++ runtime linked dynamically
# ("shared rt") and with the C library linked in too ("fully static"). A
# benchmark: it measures and prints, and asserts nothing.
#
#   bench/startup.sh      (ROUNDS=30 rounds of RUNS=50 runs of each program)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench"
rounds=${ROUNDS:-30}
runs=${RUNS:-50}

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

# array_demo as the README's run command builds it, with the C++ runtime
# linked dynamically, and fully static, for comparison; the C version as a C
# programmer would build it.
mkdir -p "$out"
{
    cmake -S "$root" -B "$out/program" -DBUILD_TESTING=OFF
    cmake --build "$out/program"
    cmake -S "$root" -B "$out/shared" -DBUILD_TESTING=OFF -DARRAY_DEMO_STATIC_RUNTIME=OFF
    cmake --build "$out/shared"
    cmake -S "$root" -B "$out/static" -DBUILD_TESTING=OFF -DARRAY_DEMO_FULLY_STATIC=ON
    cmake --build "$out/static"
} >"$out/build.log"
gcc -O2 "$root/bench/baseline.c" -o "$out/baseline"

names=(array_demo "C stdio" true "shared rt" "fully static")
commands=("$out/program/array_demo" "$out/baseline" "$(type -P true)" "$out/shared/array_demo" "$out/static/array_demo")

# Wall-clock time in rounds: each round times every program with hyperfine,
# in alternating order, so that a machine growing busier or quieter during
# the measurement weighs on all of them alike. Reported per program: the
# median over the rounds of its median time, and the median over the rounds
# of its ratio to the C version's time in the same round.
: >"$out/wall.tsv"
backward=()
for ((i = ${#commands[@]} - 1; i >= 0; i--)); do backward+=("${commands[$i]}"); done
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then ordered=("${commands[@]}"); else ordered=("${backward[@]}"); fi
    hyperfine -N --warmup 10 --runs "$runs" --export-csv "$out/round.csv" "${ordered[@]}" >"$out/hyperfine.log" 2>&1
    for i in "${!commands[@]}"; do
        awk -F, -v cmd="${commands[$i]}" -v i="$i" -v r="$round" '$1 == cmd { print r "\t" i "\t" $4 }' "$out/round.csv"
    done >>"$out/wall.tsv"
done

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

writes() {
    strace -f -c -e trace=write -o "$out/strace.txt" "$1" >/dev/null
    awk '$NF == "write" { calls = $4 } END { print calls + 0 }' "$out/strace.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "array_demo vs the same lesson in C: $rounds rounds of $runs runs each (hyperfine -N); $(uname -m), $(g++ --version | head -n 1)"
printf '%-12s %14s %7s %14s %7s %7s %12s\n' program "median wall" "vs C" instructions "vs C" writes size
baseInstructions=$(instructions "${commands[1]}")
for i in "${!commands[@]}"; do
    wall=$(awk -v i="$i" '$2 == i { print $3 }' "$out/wall.tsv" | median)
    ratio=$(awk -v i="$i" '$2 == 1 { base[$1] = $3 } $2 == i { mine[$1] = $3 } END { for (r in mine) print mine[r] / base[r] }' "$out/wall.tsv" | median)
    count=$(instructions "${commands[$i]}")
    printf '%-12s %11.3f ms %6.2fx %14d %6.2fx %7d %10d B\n' "${names[$i]}" "$(awk -v w="$wall" 'BEGIN { print w * 1000 }')" "$ratio" \
        "$count" "$(awk -v a="$count" -v b="$baseInstructions" 'BEGIN { print a / b }')" "$(writes "${commands[$i]}")" \
        "$(stat -L -c %s "${commands[$i]}")"
done
