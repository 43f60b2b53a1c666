#!/usr/bin/env bash
# Installs the Debian packages that are missing: what the build needs, with --tests also what the
# tests need (Google Test and Benchmark, Xvfb, lilv's tools, Ardour for the DAW tests), and any
# package named after the options.
#
#   scripts/install-deps.sh [--tests] [package ...]
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config juce-modules-source)
if [ "${1:-}" = "--tests" ]; then
    shift
    packages+=(ccache libgtest-dev libbenchmark-dev xvfb xauth lilv-utils ardour)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps.sh: run as root, or install sudo, to install: ${missing[*]}" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi
# Set after sudo: its env_reset would drop it before apt-get runs.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
