#!/usr/bin/env bash
# Builds the engines and their tests for 64-bit ARM (the stereo lanes' NEON path) with Debian's
# aarch64 cross compiler and runs the tests under qemu-aarch64, as a developer's check of what
# Apple Silicon builds compute; CI does not run it (too slow). Installs g++-aarch64-linux-gnu,
# qemu-user and the GoogleTest sources when they are missing (apt-get, as root).
#
#   scripts/cross-check-arm.sh              the NEON path
#   scripts/cross-check-arm.sh --scalar     the scalar fallback, built for ARM the same way
#
# Build folders: build-arm (or build-arm-scalar) in the work tree; VORNEL_JOBS sets the parallel
# jobs (default 2), VORNEL_CROSS_FLAGS the compiler flags (default -ffp-contract=off: no fused
# multiply-adds, as on x86). The tests link statically, so qemu needs no ARM root file system.
set -euo pipefail
source "$(dirname "$0")/env.sh"

variant=neon
flags="${VORNEL_CROSS_FLAGS--ffp-contract=off}"
if [ "${1:-}" = "--scalar" ]; then
    variant=scalar
    flags="$flags -DVORNEL_STEREO_LANES_SCALAR"
fi
JOBS="${VORNEL_JOBS:-2}"
CROSS_DIR="$ROOT/build-arm$([ "$variant" = scalar ] && echo -scalar || true)"

if ! command -v aarch64-linux-gnu-g++ >/dev/null || ! command -v qemu-aarch64 >/dev/null \
    || [ ! -d /usr/src/googletest ]; then
    apt-get install -y g++-aarch64-linux-gnu qemu-user googletest
fi

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
       -DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++
       -DCMAKE_EXE_LINKER_FLAGS=-static)

# GoogleTest for ARM, built once from Debian's sources.
GTEST_DIR="$CROSS_DIR/googletest"
if [ ! -f "$GTEST_DIR/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$GTEST_DIR/build" "${cross[@]}" -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$GTEST_DIR/install"
    cmake --build "$GTEST_DIR/build" --parallel "$JOBS"
    cmake --install "$GTEST_DIR/build"
fi

# The test binary is run at build time to list its tests, hence the emulator.
cmake -S "$ROOT" -B "$CROSS_DIR" "${cross[@]}" -DVORNEL_ENGINES_ONLY=ON -DVORNEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DGTest_DIR="$GTEST_DIR/install/lib/cmake/GTest" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64
cmake --build "$CROSS_DIR" --parallel "$JOBS"
cd "$CROSS_DIR"
ctest --output-on-failure --timeout 1200 -j "$JOBS"
