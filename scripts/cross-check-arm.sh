#!/usr/bin/env bash
# Builds the engines and their tests for 64-bit ARM (the stereo lanes' NEON path) and runs the
# tests under qemu-aarch64, as a developer's check of what Apple Silicon builds compute; CI does
# not run it (too slow). Installs g++-aarch64-linux-gnu, qemu-user and the GoogleTest sources
# when they are missing (apt-get, as root).
#
#   scripts/cross-check-arm.sh [--scalar] [--clang]
#
#   --scalar   the scalar fallback (VORNEL_STEREO_LANES_SCALAR) instead of NEON
#   --clang    clang++ with an aarch64 target (the compiler family of macOS builds) instead of
#              Debian's aarch64 g++; VORNEL_CROSS_CLANG names the binary (default clang++)
#
# Build folders: build-arm[-scalar][-clang] in the work tree. VORNEL_JOBS sets the parallel jobs
# (default 2), VORNEL_CROSS_FLAGS extra compiler flags. The tests link statically, so qemu needs
# no ARM root file system.
set -euo pipefail
source "$(dirname "$0")/env.sh"

suffix=""
flags="${VORNEL_CROSS_FLAGS:-}"
clang=""
for arg in "$@"; do
    case "$arg" in
        --scalar) suffix="$suffix-scalar"; flags="$flags -DVORNEL_STEREO_LANES_SCALAR" ;;
        --clang) suffix="$suffix-clang"; clang="${VORNEL_CROSS_CLANG:-clang++}" ;;
        *) echo "cross-check-arm.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done
JOBS="${VORNEL_JOBS:-2}"
CROSS_DIR="$ROOT/build-arm$suffix"

if ! command -v aarch64-linux-gnu-g++ >/dev/null || ! command -v qemu-aarch64 >/dev/null \
    || [ ! -d /usr/src/googletest ]; then
    apt-get install -y g++-aarch64-linux-gnu qemu-user googletest
fi

# GoogleTest is built with g++ in every case: clang links the same libstdc++.
gcc_cross=(-DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++)
if [ -n "$clang" ]; then
    compilers=(-DCMAKE_C_COMPILER="${clang/clang++/clang}" -DCMAKE_CXX_COMPILER="$clang"
               -DCMAKE_C_COMPILER_TARGET=aarch64-linux-gnu -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu)
else
    compilers=("${gcc_cross[@]}")
fi
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
       -DCMAKE_EXE_LINKER_FLAGS=-static)

GTEST_DIR="$ROOT/build-arm-googletest"
if [ ! -f "$GTEST_DIR/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$GTEST_DIR/build" "${cross[@]}" "${gcc_cross[@]}" -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$GTEST_DIR/install"
    cmake --build "$GTEST_DIR/build" --parallel "$JOBS"
    cmake --install "$GTEST_DIR/build"
fi

# CMake drops the other options when a folder's compiler changes: start that folder afresh.
cxx="${clang:-aarch64-linux-gnu-g++}"
if [ -f "$CROSS_DIR/CMakeCache.txt" ]; then
    cached="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$CROSS_DIR/CMakeCache.txt")"
    if [ "$cached" != "$cxx" ] && [ "$cached" != "$(command -v "$cxx")" ]; then
        rm -rf "$CROSS_DIR"
    fi
fi

# The test binary is run at build time to list its tests, hence the emulator.
cmake -S "$ROOT" -B "$CROSS_DIR" "${cross[@]}" "${compilers[@]}" -DVORNEL_ENGINES_ONLY=ON -DVORNEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DGTest_DIR="$GTEST_DIR/install/lib/cmake/GTest" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64
cmake --build "$CROSS_DIR" --parallel "$JOBS"
cd "$CROSS_DIR"
ctest --output-on-failure --timeout 1200 -j "$JOBS"
