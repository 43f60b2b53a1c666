#!/usr/bin/env bash
# Sanitizer builds of the tests that matter, each in a build folder of its own, with clang:
#
#   scripts/sanitize.sh [address] [thread] [realtime]     (no argument: all three)
#
#   address   ASan + UBSan: every plug-in, the host-conformance suite on the instrumented bundles,
#             the processor tests, the library and engine tests, and the libFuzzer programs
#             (scripts/fuzz.sh runs those). Folder: build-asan.
#   thread    TSan: the processor tests (parameters, state, editor and construction on other
#             threads while audio runs). Folder: build-tsan.
#   realtime  RealtimeSanitizer: processBlock of every plug-in in a real-time context, at every
#             rate, block size and parameter extreme of the processor tests. Folder: build-rtsan.
#
# VORNEL_SANITIZE_ROOT moves the build folders (default: the repository root).
set -euo pipefail
source "$(dirname "$0")/env.sh"

CLANG_VERSION="${VORNEL_CLANG_VERSION:-22}"
SAN_ROOT="${VORNEL_SANITIZE_ROOT:-$ROOT}"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(address thread realtime)

# llvm gives the symbolizer that makes the reports (and the suppressions) name functions.
"$ROOT/scripts/install-deps.sh" --tests "clang-$CLANG_VERSION" "libclang-rt-$CLANG_VERSION-dev" "llvm-$CLANG_VERSION"

# -O1 keeps the reports readable and the build quick; JUCE's sources compile again per folder.
# (RelWithDebInfo, because JUCE adds -O3 to every Release build.)
configure_sanitizer() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DVORNEL_BUILD_BENCH=OFF "$@" >/dev/null
}

run_tests() {
    local dir="$1"; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1200x24" \
        ctest --output-on-failure --timeout 900 -j "$JOBS" "$@")
}

# Leaks are looked for only where the tests run, not in JUCE's build-time LV2 helper.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/tests/rt/ubsan.supp"
export LSAN_OPTIONS="suppressions=$ROOT/tests/rt/lsan.supp"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v "llvm-symbolizer-${VORNEL_CLANG_VERSION:-22}" || command -v llvm-symbolizer || true)}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/rt/tsan.supp"

for kind in "${kinds[@]}"; do
    start=$SECONDS
    case "$kind" in
        address)
            dir="$SAN_ROOT/build-asan"
            configure_sanitizer "$dir" -DVORNEL_SANITIZE=address -DVORNEL_FUZZ=ON
            ASAN_OPTIONS="detect_leaks=0" cmake --build "$dir" --parallel "$JOBS"
            # Not the Ardour tests: Ardour cannot load an instrumented bundle (ASan's runtime must
            # be the first library of the process).
            ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" run_tests "$dir" -LE ardour
            ;;
        thread)
            dir="$SAN_ROOT/build-tsan"
            configure_sanitizer "$dir" -DVORNEL_SANITIZE=thread
            cmake --build "$dir" --parallel "$JOBS" --target vornel_rt_tests
            run_tests "$dir" -L rt -R 'ProcessorThreads|ProcessorDirect'
            ;;
        realtime)
            dir="$SAN_ROOT/build-rtsan"
            configure_sanitizer "$dir" -DVORNEL_SANITIZE=realtime
            cmake --build "$dir" --parallel "$JOBS" --target vornel_rt_tests
            run_tests "$dir" -L rt -R 'RealtimeSafety'
            ;;
        *)
            echo "sanitize.sh: unknown sanitizer '$kind' (address, thread, realtime)" >&2
            exit 2
            ;;
    esac
    echo "sanitize.sh: $kind passed in $((SECONDS - start)) s"
done
