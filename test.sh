#!/usr/bin/env bash
# Builds everything with the tests and runs them all: engine and library tests, the host tests on
# the built VST3 and LV2 bundles (under Xvfb where a display is needed), and the LV2 metadata check;
# then the sanitizer builds (ASan+UBSan, TSan, RTSan) and a short fuzz run on the committed seeds.
# VORNEL_SANITIZERS=0 leaves out the last two steps.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

# Runs a step and says how long it took.
timed() {
    local name="$1" start=$SECONDS; shift
    "$@"
    echo "test.sh: $name took $((SECONDS - start)) s"
}

timed "dependencies" "$ROOT/scripts/install-deps.sh" --tests
timed "configure" configure -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_BENCH=ON
timed "build" cmake --build "$BUILD_DIR" --parallel "$JOBS"

cd "$BUILD_DIR"
timed "tests" xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 600 -j "$JOBS" -LE ardour
# The DAW tests on their own, half as many at once: each runs several Ardour processes, and
# headless Ardour is not fully repeatable on a busy machine (an export that stalls, a parameter
# set just before a save that misses it). A case gets a second run; a plug-in that breaks Ardour
# fails both.
timed "DAW tests" xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 900 \
    -j "$(( JOBS > 1 ? JOBS / 2 : 1 ))" -L ardour --repeat until-pass:2
timed "LV2 check" "$ROOT/scripts/check-lv2.sh" "$BUILD_DIR"

if [ "${VORNEL_SANITIZERS:-1}" != 0 ]; then
    timed "sanitizer builds and tests" "$ROOT/scripts/sanitize.sh"
    timed "fuzzing" "$ROOT/scripts/fuzz.sh"
fi
