#!/usr/bin/env bash
# What each built Vornel plug-in costs as a host runs it (through the project's host harness),
# beside its engine alone, and Debian's peer plug-ins where they are installed, all in the same
# interleaved rounds at one rate and block size; a peer's figure comes with its ratio to ours.
#
#   bench/plugin_costs.sh [--install] [--rate 48000] [--block 512] [--seconds 2] [--rounds 7]
#
# --install installs the missing peer packages without asking; on a terminal the script asks.
# Needs a build with the plug-ins and -DVORNEL_BUILD_BENCH=ON (VORNEL_BUILD_DIR picks it).
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

install=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --install) install=1 ;;
        --rate | --block | --seconds | --rounds) args+=("$1" "$2"); shift ;;
        *) echo "plugin_costs.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

tool="$BUILD_DIR/bench/vornel-host-cost"
if [ ! -x "$tool" ]; then
    echo "plugin_costs.sh: no $tool; build the plug-ins with -DVORNEL_BUILD_BENCH=ON" >&2
    exit 1
fi

# package|ours|label|LV2 URI
peers=(
    "calf-plugins|chorus|Calf Multi Chorus|http://calf.sourceforge.net/plugins/MultiChorus"
    "calf-plugins|delay|Calf Vintage Delay|http://calf.sourceforge.net/plugins/VintageDelay"
    "zam-plugins|delay|ZamDelay|urn:zamaudio:ZamDelay"
    "lsp-plugins-lv2|delay|LSP Artistic Delay Stereo|http://lsp-plug.in/plugins/lv2/art_delay_stereo"
    "calf-plugins|compressor|Calf Compressor|http://calf.sourceforge.net/plugins/Compressor"
    "x42-plugins|compressor|x42 darc Stereo|http://gareus.org/oss/lv2/darc#stereo"
    "lsp-plugins-lv2|compressor|LSP Compressor Stereo|http://lsp-plug.in/plugins/lv2/compressor_stereo"
    "zam-plugins|compressor|ZamCompX2|urn:zamaudio:ZamCompX2"
)

missing=()
for peer in "${peers[@]}"; do
    package="${peer%%|*}"
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ $install = 0 ] && [ -t 0 ]; then
        read -r -p "Install the peer packages ${missing[*]} to compare with them? [y/N] " answer
        [[ "$answer" == [yY]* ]] && install=1
    fi
    if [ $install = 1 ]; then
        sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "plugin_costs.sh: without ${missing[*]} (--install adds them)" >&2
    fi
fi

peerArgs=()
for peer in "${peers[@]}"; do
    package="${peer%%|*}"
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" && peerArgs+=(--peer "${peer#*|}")
done

# Some peers want a display even without their editors. lilv's notes about bundles it finds
# twice on the search path are dropped.
run=("$tool")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a "$tool")
fi
"${run[@]}" "${args[@]}" "${peerArgs[@]}" 2> >(grep -v "^lilv_world_add_plugin(): warning: Reloading" >&2)
