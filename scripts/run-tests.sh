#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test, each part in its own build directory:
#   1. the plain build: the whole suite;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer, built with Clang and its lock checks: the whole
#      suite;
#   3. ThreadSanitizer: the core, worker, link and end-to-end tests, with only what they need built;
#   4. each fuzz target for FUZZ_SECONDS (default 20) from its seed corpus;
#   5. the Debian package from the plain build: lintian, the AppStream and desktop-file validators,
#      the manual page, one version, `cmake --install`, the SPDX lines (scripts/check-package.sh).
# PARTS="plain asan tsan fuzz package" picks parts (all by default). Prints the time each part took
# and, last, the total of tests passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."

parts=${PARTS:-plain asan tsan fuzz package}
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=offscreen

passed=0
failed=0
timings=()
status=0

# run_ctest DIR PARALLEL [CTEST OPTION ...]: runs ctest in a build directory, PARALLEL tests at
# once, and adds its counts to the totals.
run_ctest() {
    local dir=$1 parallel=$2
    shift 2
    local log
    log=$(mktemp)
    (cd "$dir" && ctest --output-on-failure -j "$parallel" "$@") 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$summary" ]; then
        local total fails
        fails=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
        passed=$((passed + total - fails))
        failed=$((failed + fails))
    elif [ "$rc" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    rm -f "$log"
    return "$rc"
}

# configure_and_build DIR [CMAKE OPTION ...] [-- TARGET ...]: the whole tree, or only the targets.
configure_and_build() {
    local dir=$1
    shift
    local options=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null && cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# forget_other_compiler DIR COMPILER: a build directory configured with another compiler (an ASan
# tree from before it moved to Clang) starts afresh; CMake cannot change the compiler of a cache.
forget_other_compiler() {
    local dir=$1 compiler=$2
    local cached
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null)
    if [ -n "$cached" ] && [ "$(basename "$cached")" != "$compiler" ]; then
        echo "$dir was configured with $cached: configuring it afresh with $compiler"
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
}

part() {
    local name=$1
    shift
    local start=$SECONDS
    echo "=== $name"
    if ! "$@"; then
        status=1
        echo "=== $name FAILED"
    fi
    timings+=("$name: $((SECONDS - start)) s")
}

# The plain tree keeps line tables only (-g1): enough for a backtrace, and a quarter less time to
# build than full debugging information at -O2.
# Most of the plain suite's time goes to the tests that run the real program against the emulator,
# and they mostly wait for the device's own rhythm (a refresh every 2 s, a 2 s search round): the
# plain part runs two tests per core at once. The sanitizer parts, whose programs keep the processor
# busy, run one per core.
plain() {
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" && run_ctest build $((jobs * 2))
}

# The kill -9 loop of the fault runs makes 50 tries in the plain build; the sanitizer builds, which
# start the program several times slower, make 10 of them.
SANITIZER_KILL_TRIES=10

# The sanitizer parts run each unit-test program's cases in one process (KOVARIN_TEST_PROGRAMS):
# the sanitizers' start-up, once per case, cost them more than the cases. CTest then counts such a
# program as one test.
# The ASan tree is built with Clang, whose -Wthread-safety checks every use of the model's and the
# queue's locks at compile time (see the top CMakeLists.txt), and in a quarter of GCC's time.
asan() {
    if ! command -v clang++ >/dev/null; then
        echo "clang++ is missing; scripts/install-deps.sh installs it" >&2
        return 1
    fi
    forget_other_compiler build-asan clang++
    configure_and_build build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKOVARIN_SANITIZER=address \
        -DKOVARIN_BUILD_BENCH=OFF -DKOVARIN_TEST_PROGRAMS=ON &&
        KOVARIN_KILL_TRIES=$SANITIZER_KILL_TRIES ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_ctest build-asan "$jobs"
}

# The test programs that carry the labels below (faults_tests is labelled e2e); the programs they
# start come with them. The widget, dialog, history, remote and settings tests are left unbuilt:
# they run on the user-interface thread alone, and the other parts cover them.
TSAN_TARGETS=(core_tests controller_tests worker_tests link_tests e2e_tests curve_e2e_tests faults_tests hostsensors_tests
              client_tests)

tsan() {
    configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DKOVARIN_SANITIZER=thread \
        -DKOVARIN_BUILD_BENCH=OFF -DKOVARIN_TEST_PROGRAMS=ON -- "${TSAN_TARGETS[@]}" &&
        KOVARIN_KILL_TRIES=$SANITIZER_KILL_TRIES TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
            run_ctest build-tsan "$jobs" -L 'core|worker|link|e2e|sensors|client'
}

fuzz() {
    if ! command -v clang++ >/dev/null; then
        echo "clang++ is missing; scripts/install-deps.sh installs it" >&2
        return 1
    fi
    if scripts/fuzz.sh "$fuzz_seconds"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        return 1
    fi
}

# The package is made in the plain build's tree, configured here when the plain part has not run.
# Each of scripts/check-package.sh's checks counts as one test.
package() {
    if [ ! -f build/CMakeCache.txt ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
    fi
    local log
    log=$(mktemp)
    scripts/check-package.sh build 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local counts
    counts=$(sed -nE 's/^package checks: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log" | tail -n 1)
    if [ -n "$counts" ]; then
        passed=$((passed + ${counts% *}))
        failed=$((failed + ${counts#* }))
    elif [ "$rc" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    rm -f "$log"
    return "$rc"
}

scripts/install-deps.sh || exit 1
for p in $parts; do
    part "$p" "$p"
done

echo "=== Time per part"
printf '  %s\n' "${timings[@]}"
echo "tests: $passed passed, $failed failed"
exit "$status"
