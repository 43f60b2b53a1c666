#!/usr/bin/env bash
# Runs the libFuzzer programs of the ASan build (scripts/sanitize.sh address builds them), each
# for a fixed time on the committed seeds (tests/fuzz/corpus/<name>/) plus the seeds the program
# writes for its own plug-in:
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--seed N] [--build DIR] [PATTERN]
#
# PATTERN (a grep -E pattern) picks programs by name, e.g. 'state_fuzz_VornelDelay'. The default
# time is 20 s per program (VORNEL_FUZZ_SECONDS), four at a time, with the fixed random seed 1
# so that a CI run does not depend on chance; --seed 0 lets libFuzzer pick one. A long run, e.g.
# an hour each:
#
#   scripts/fuzz.sh --time 3600 --jobs 2 --seed 0 state_fuzz
#
# New inputs found go to <build>/fuzz/work/<program>/ (not committed); a crash leaves its input
# in <build>/fuzz/crashes/, replayable with `<program> <file>`.
set -euo pipefail
source "$(dirname "$0")/env.sh"

seconds="${VORNEL_FUZZ_SECONDS:-20}"
jobs="${VORNEL_FUZZ_JOBS:-4}"
seed="${VORNEL_FUZZ_SEED:-1}"
build="${VORNEL_SANITIZE_ROOT:-$ROOT}/build-asan"
pattern="."
while [ $# -gt 0 ]; do
    case "$1" in
        --time) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) pattern="$1"; shift ;;
    esac
done

manifest="$build/fuzz-targets.txt"
if [ ! -f "$manifest" ]; then
    echo "fuzz.sh: no $manifest; build the fuzzers first (scripts/sanitize.sh address)" >&2
    exit 2
fi

out="$build/fuzz"
mkdir -p "$out/work" "$out/seeds" "$out/crashes" "$out/logs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/tests/rt/ubsan.supp"
export LSAN_OPTIONS="suppressions=$ROOT/tests/rt/lsan.supp"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v "llvm-symbolizer-${VORNEL_CLANG_VERSION:-22}" || command -v llvm-symbolizer || true)}"

run_one() {
    local program="$1" corpus="$2"
    local name; name="$(basename "$program")"
    local seeds="$out/seeds/$name" work="$out/work/$name" log="$out/logs/$name.log"
    local corpora=("$work" "$seeds")
    [ -d "$ROOT/tests/fuzz/corpus/$corpus" ] && corpora+=("$ROOT/tests/fuzz/corpus/$corpus")
    mkdir -p "$seeds" "$work"
    rm -f "$log"
    # The program writes seeds for its own plug-in when asked; a run of no inputs is enough.
    VORNEL_FUZZ_SEED_DIR="$seeds" "$program" -runs=0 "$seeds" >/dev/null 2>&1 || true
    "$program" -seed="$seed" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -max_len=65536 \
        -artifact_prefix="$out/crashes/$name-" -print_final_stats=1 \
        "${corpora[@]}" >"$log" 2>&1
    echo "exit status $?" >>"$log"
}

mapfile -t lines < <(grep -E -- "$pattern" "$manifest" || true)
if [ ${#lines[@]} -eq 0 ]; then
    echo "fuzz.sh: no program matches '$pattern'" >&2
    exit 2
fi
echo "fuzz.sh: ${#lines[@]} program(s), $seconds s each, $jobs at a time"
set +e
for line in "${lines[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    # shellcheck disable=SC2086
    run_one $line &
done
wait
set -e

status=0
for line in "${lines[@]}"; do
    name="$(basename "${line%% *}")"
    log="$out/logs/$name.log"
    if grep -q "^exit status 0$" "$log" 2>/dev/null; then
        echo "fuzz.sh: $name: $(grep -Eo 'number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$') runs, no failure"
    else
        echo "fuzz.sh: $name FAILED; the end of $log:"
        tail -n 40 "$log" 2>/dev/null || true
        status=1
    fi
done
exit $status
