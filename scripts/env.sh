# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VORNEL_BUILD_DIR:-$ROOT/build}"
JOBS="${VORNEL_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-$ROOT}/.ccache}"
# Relative paths in the cache key: worktrees and fresh clones in other folders share hits.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
# juce_core uses __DATE__; without this ccache never hits.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

configure() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
