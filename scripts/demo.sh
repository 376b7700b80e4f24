#!/usr/bin/env bash
# `make demo`: installs what the build made into dist/ and shows the product at work.
#
#   scripts/demo.sh BUILD_DIR
#
# Copies both plug-ins' VST3 and LV2 bundles to dist/vst3 and dist/lv2, their CLAP files to
# dist/clap and the veltrane program to dist/bin, prints what a host sees of the module, renders
# the demo (dist/demo/input.wav, output.wav and response.png), measures the second plug-in's mid
# and side with its preset Wide Presence (dist/demo/response-ms.png), measures the guide to the
# modes (dist/guide: a picture per mode, the CSV tables and summary.md) and, where the build has
# the snapshot tool, takes each editor's picture (dist/editor.png, dist/editor-ms.png) on a
# virtual X display. Prints every file it wrote.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build/release}
[[ "$build" = /* ]] || build="$PWD/$build"

artefacts="$build/veltrane-artefacts.sh"
if [[ ! -f "$artefacts" ]]; then
    echo "demo: $artefacts is missing; configure and build $build first (make build)" >&2
    exit 1
fi

VELTRANE_TOOL=""
VELTRANE_VST3_BUNDLE=""
VELTRANE_LV2_BUNDLE=""
VELTRANE_CLAP_FILE=""
VELTRANE_CHANNELS_VST3_BUNDLE=""
VELTRANE_CHANNELS_LV2_BUNDLE=""
VELTRANE_CHANNELS_CLAP_FILE=""
VELTRANE_SNAPSHOT_TOOL=""
# shellcheck source=/dev/null
source "$artefacts"

dist="$root/dist"
name="Tavrel Veltrane EQ"
second_name="Tavrel Veltrane EQ MS"
wrote=()

# Replaces dist/<folder>/<bundle> with a fresh copy of a built bundle (the first plug-in's
# unless a name is given).
install_bundle() {
    local built=$1 folder=$2 suffix=$3 name=${4:-$name}
    if [[ -z "$built" || ! -d "$built" ]]; then
        echo "demo: the $suffix bundle was not built (${built:-no such target})" >&2
        exit 1
    fi
    mkdir -p "$dist/$folder"
    rm -rf "$dist/$folder/$name.$suffix.new"
    cp -R "$built" "$dist/$folder/$name.$suffix.new"
    rm -rf "$dist/$folder/$name.$suffix"
    mv "$dist/$folder/$name.$suffix.new" "$dist/$folder/$name.$suffix"
    wrote+=("$dist/$folder/$name.$suffix")
}

install_bundle "$VELTRANE_VST3_BUNDLE" vst3 vst3
install_bundle "$VELTRANE_LV2_BUNDLE" lv2 lv2
install_bundle "$VELTRANE_CHANNELS_VST3_BUNDLE" vst3 vst3 "$second_name"
install_bundle "$VELTRANE_CHANNELS_LV2_BUNDLE" lv2 lv2 "$second_name"

# The CLAP plug-in, a single file, where the build made one (it needs clap-juce-extensions'
# archive; the configure step says when it is missing).
if [[ -n "$VELTRANE_CLAP_FILE" ]]; then
    [[ -f "$VELTRANE_CLAP_FILE" ]] || { echo "demo: the CLAP plug-in was not built ($VELTRANE_CLAP_FILE)" >&2; exit 1; }
    mkdir -p "$dist/clap"
    cp "$VELTRANE_CLAP_FILE" "$dist/clap/$name.clap.new"
    mv "$dist/clap/$name.clap.new" "$dist/clap/$name.clap"
    cp "$VELTRANE_CHANNELS_CLAP_FILE" "$dist/clap/$second_name.clap.new"
    mv "$dist/clap/$second_name.clap.new" "$dist/clap/$second_name.clap"
    wrote+=("$dist/clap/$name.clap" "$dist/clap/$second_name.clap")
else
    echo "demo: this build has no CLAP plug-in (no clap-juce-extensions archive); dist/clap not made" >&2
fi

if [[ ! -x "$VELTRANE_TOOL" ]]; then
    echo "demo: the veltrane program was not built ($VELTRANE_TOOL)" >&2
    exit 1
fi
mkdir -p "$dist/bin"
install -m 755 "$VELTRANE_TOOL" "$dist/bin/veltrane"
wrote+=("$dist/bin/veltrane")

# From here on everything runs through the installed program and module, as a user would.
veltrane="$dist/bin/veltrane"

echo "== veltrane info"
"$veltrane" info
echo

echo "== veltrane demo $dist/demo"
"$veltrane" demo "$dist/demo"
wrote+=("$dist/demo/input.wav" "$dist/demo/output.wav" "$dist/demo/response.png")
echo

echo "== veltrane response --plugin-name \"$second_name\" --preset \"Wide Presence\""
"$veltrane" response --plugin-name "$second_name" --preset "Wide Presence" --png "$dist/demo/response-ms.png"
wrote+=("$dist/demo/response-ms.png")
echo

# The guide to the five modes, measured from the module: a picture per mode, the CSV tables and
# summary.md (the README's sentences about the modes).
echo "== veltrane guide $dist/guide"
guide_report=$("$veltrane" guide "$dist/guide")
echo "$guide_report"
while IFS= read -r line; do
    if [[ "$line" == "wrote "* ]]; then
        wrote+=("${line#wrote }")
    fi
done <<<"$guide_report"
echo

if [[ -n "$VELTRANE_SNAPSHOT_TOOL" && -x "$VELTRANE_SNAPSHOT_TOOL" ]]; then
    echo "== veltrane-snapshot (editor picture)"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$VELTRANE_SNAPSHOT_TOOL" \
        --module "$dist/vst3/$name.vst3" --output "$dist/editor.png"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$VELTRANE_SNAPSHOT_TOOL" \
        --module "$dist/vst3/$second_name.vst3" --output "$dist/editor-ms.png"
    wrote+=("$dist/editor.png" "$dist/editor-ms.png")
    echo
else
    echo "demo: no snapshot tool in this build; dist/editor.png not made" >&2
fi

echo "== wrote"
for file in "${wrote[@]}"; do
    echo "  ${file#"$root"/}"
done
