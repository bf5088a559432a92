#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs every test: once in a normal build and once
# with AddressSanitizer and UndefinedBehaviorSanitizer. Both builds treat warnings as errors. The
# sanitized suite runs even when the normal one failed, so that one run shows every failure; the
# script fails when either did.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() { # build folder, extra cmake arguments...
    local build=$1
    shift
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPIXAVO_WARNINGS_AS_ERRORS=ON "$@" &&
        cmake --build "$build" -j "$jobs" &&
        ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

failed=()
run_suite build || failed+=("normal")
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-sanitize -DPIXAVO_SANITIZE=ON || failed+=("sanitized")

if [ ${#failed[@]} -ne 0 ]; then
    echo "test.sh: the ${failed[*]} suite failed" >&2
    exit 1
fi
echo "test.sh: both suites passed"
