#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs every test: once in a normal build and once
# with AddressSanitizer and UndefinedBehaviorSanitizer. Both builds treat warnings as errors. Then
# the reading of JPEG markers and EXIF data is fuzzed for a fixed number of inputs, in its own
# sanitized build (tests/fuzz/run.sh). Every part runs even when an earlier one failed, so that one
# run shows every failure; the script fails when any did.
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
run_suite build || failed+=("normal suite")
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-sanitize -DPIXAVO_SANITIZE=ON || failed+=("sanitized suite")
bash tests/fuzz/run.sh build-fuzz 3000000 || failed+=("JPEG header fuzzing")

if [ ${#failed[@]} -ne 0 ]; then
    printf 'test.sh: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "test.sh: both suites and the fuzzing passed"
