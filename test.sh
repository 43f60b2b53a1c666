#!/usr/bin/env bash
# Builds everything with the tests and runs them all: engine and library tests, the host tests on
# the built VST3 and LV2 bundles (under Xvfb where a display is needed), and the LV2 metadata check.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

"$ROOT/scripts/install-deps.sh"
configure -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" --parallel "$JOBS"

cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 600 -j "$JOBS"
"$ROOT/scripts/check-lv2.sh" "$BUILD_DIR"
