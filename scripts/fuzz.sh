#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs them, side by side, for a while:
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: decode (answer bytes through the worker's decoding path), ini (the settings file's format
# in memory, with round-trip checks), digits (the numeric fields' filter), curve (a software curve's
# settings section, with a round trip, and the curve on arbitrary readings).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decode ini digits curve)
build=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DKOVARIN_FUZZ=ON -DKOVARIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target $(printf '%s_fuzz ' "${targets[@]}")

# The targets run side by side, each on its own copy of its corpus; each one's result is printed
# in turn once all have finished.
declare -A works pids
for t in "${targets[@]}"; do
    work=$(mktemp -d)
    cp tests/fuzz/corpus/"$t"/* "$work"/
    echo "== fuzzing $t for $seconds s"
    QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work" >"$work.log" 2>&1 &
    works[$t]=$work
    pids[$t]=$!
done
status=0
for t in "${targets[@]}"; do
    work=${works[$t]}
    log="$work.log"
    if ! wait "${pids[$t]}"; then
        tail -n 80 "$log"
        echo "fuzz target $t FAILED" >&2
        status=1
    else
        echo "== $t"
        grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$log" || tail -n 3 "$log"
    fi
    rm -rf "$work" "$log"
done
exit "$status"
