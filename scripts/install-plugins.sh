#!/usr/bin/env bash
# Copies the built bundles into the user's plug-in folders, and the factory presets and models
# into the factory folders (the XDG data folder on Linux).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"

vst3_dir="${VST3_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_DIR:-$HOME/.lv2}"
data_root="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$vst3_dir" "$lv2_dir"
installed=0

for bundle in "$BUILD_DIR"/Vornel*_artefacts/Release/VST3/*.vst3; do
    [ -d "$bundle" ] || continue
    rm -rf "$vst3_dir/$(basename "$bundle")"
    cp -r "$bundle" "$vst3_dir/"
    echo "installed $vst3_dir/$(basename "$bundle")"
    installed=$((installed + 1))
done
for bundle in "$BUILD_DIR"/Vornel*_artefacts/Release/LV2/*.lv2; do
    [ -d "$bundle" ] || continue
    rm -rf "$lv2_dir/$(basename "$bundle")"
    cp -r "$bundle" "$lv2_dir/"
    echo "installed $lv2_dir/$(basename "$bundle")"
    installed=$((installed + 1))
done

if [ "$installed" -eq 0 ]; then
    echo "install-plugins.sh: no built bundle in $BUILD_DIR" >&2
    exit 1
fi

# plugins/<name>/presets holds the factory presets; the product title is in presets/TITLE.
for presets in "$ROOT"/plugins/*/presets; do
    [ -f "$presets/TITLE" ] || continue
    title="$(cat "$presets/TITLE")"
    dest="$data_root/Kelvane/$title/Factory Presets"
    mkdir -p "$dest"
    find "$presets" -mindepth 1 -maxdepth 1 ! -name TITLE -exec cp -r {} "$dest/" \;
    echo "installed factory presets into $dest"
done

# plugins/<name>/models holds the tap-time models of a plug-in that reads them (the Trellin);
# they go into "Factory Models" beside the factory presets.
for models in "$ROOT"/plugins/*/models; do
    [ -d "$models" ] || continue
    title_file="$(dirname "$models")/presets/TITLE"
    [ -f "$title_file" ] || continue
    title="$(cat "$title_file")"
    dest="$data_root/Kelvane/$title/Factory Models"
    mkdir -p "$dest"
    find "$models" -mindepth 1 -maxdepth 1 -name '*.txt' -exec cp {} "$dest/" \;
    echo "installed factory models into $dest"
done
