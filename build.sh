#!/usr/bin/env bash
# Builds every plug-in (VST3 and LV2) and installs the bundles into ~/.vst3 and ~/.lv2,
# and the factory presets into the factory preset folders.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

"$ROOT/scripts/install-deps.sh"
configure -DVORNEL_BUILD_TESTS=OFF -DVORNEL_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" --parallel "$JOBS"
"$ROOT/scripts/install-plugins.sh" "$BUILD_DIR"
