#!/usr/bin/env bash
# Lists the built LV2 bundles with lilv's own tools: each must appear under an http(s) URI.
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
status=0
found=0
for bundle in "$BUILD_DIR"/Vornel*_artefacts/Release/LV2/*.lv2; do
    [ -d "$bundle" ] || continue
    found=$((found + 1))
    search="$(dirname "$bundle")"
    uris="$(LV2_PATH="$search" lv2ls)"
    if ! grep -Eq '^https?://' <<<"$uris"; then
        echo "lv2ls lists no plug-in with a valid URI in $bundle"; status=1; continue
    fi
    for uri in $uris; do
        # Read the whole description first: grep -q would stop early, lv2info would
        # die of SIGPIPE, and pipefail would report a good bundle as broken.
        info="$(LV2_PATH="$search" lv2info "$uri" 2>&1 || true)"
        if grep -q "Name:" <<<"$info"; then
            echo "lv2info ok: $uri"
        else
            echo "lv2info cannot describe $uri"; status=1
        fi
    done
done
if [ "$found" -eq 0 ]; then
    echo "no LV2 bundle in $BUILD_DIR"; exit 1
fi
exit $status
