# shellcheck shell=bash
# What the install and package tests share: the product's names and the checks that hosts find
# an installed copy. Sourced by install_test.sh and package_test.sh.

name="Tavrel Veltrane EQ"
uri="https://www.tavrel.com/plugins/veltrane-eq"
# The second plug-in (per-band channels), installed beside the first.
second_name="Tavrel Veltrane EQ MS"
second_uri="https://www.tavrel.com/plugins/veltrane-eq-ms"
second_clap_id="com.tavrel.veltrane-eq-ms"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# check_hosts_find LABEL LV2_DIR VST3_BUNDLE VELTRANE HOME
# lv2ls lists both plug-ins from LV2_DIR alone; the installed veltrane loads VST3_BUNDLE (and the
# second plug-in's bundle beside it) when given it, and finds the first by itself without
# --plugin.
check_hosts_find() {
    local label=$1 lv2_dir=$2 bundle=$3 veltrane=$4 home=$5 info
    LV2_PATH="$lv2_dir" lv2ls | grep -qxF "$uri" || fail "$label: lv2ls does not list $uri in $lv2_dir"
    LV2_PATH="$lv2_dir" lv2ls | grep -qxF "$second_uri" || fail "$label: lv2ls does not list $second_uri in $lv2_dir"
    info=$(HOME="$home" "$veltrane" info --plugin "$(dirname "$bundle")/$second_name.vst3") ||
        fail "$label: the installed veltrane cannot load the second plug-in's installed VST3 module"
    grep -qxF "$second_name" <<<"$info" || fail "$label: the second plug-in's installed VST3 module does not report its name"
    info=$(HOME="$home" "$veltrane" info --plugin "$bundle") ||
        fail "$label: the installed veltrane cannot load the installed VST3 module"
    grep -qxF "$name" <<<"$info" || fail "$label: the installed VST3 module does not report its name"
    grep -qF "module:     $bundle" <<<"$info" || fail "$label: info does not report the installed module"
    info=$(HOME="$home" "$veltrane" info) || fail "$label: the installed veltrane without --plugin fails"
    grep -qF "module:     $bundle" <<<"$info" ||
        fail "$label: the installed veltrane does not find the installed module by itself: $(grep module: <<<"$info")"
}

# check_presets_load LABEL INSTALLED_PRESETS BUILT_PRESETS VST3_BUNDLE VELTRANE HOME WORK
# Every factory preset the build wrote is installed, file for file, and the installed veltrane
# renders through the installed module with one of them loaded (a file that is no preset is
# refused).
check_presets_load() {
    local label=$1 presets=$2 built=$3 bundle=$4 veltrane=$5 home=$6 work=$7 file count=0
    for file in "$built"/*.vstpreset; do
        cmp -s "$file" "$presets/$(basename "$file")" || fail "$label: $presets/$(basename "$file") is not the build's"
        count=$((count + 1))
    done
    ((count >= 8)) || fail "$label: the build wrote only $count presets into $built"
    python3 -c 'import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(4 * 4800))' "$work/$label-in.wav"
    HOME="$home" "$veltrane" render "$work/$label-in.wav" "$work/$label-out.wav" --plugin "$bundle" \
        --preset "$presets/Vocal Presence.vstpreset" >/dev/null ||
        fail "$label: the installed veltrane cannot render with the installed preset Vocal Presence"
    echo "not a preset" >"$work/$label-bad.vstpreset"
    if HOME="$home" "$veltrane" render "$work/$label-in.wav" "$work/$label-out.wav" --plugin "$bundle" \
        --preset "$work/$label-bad.vstpreset" >/dev/null 2>&1; then
        fail "$label: veltrane accepted a file that is no preset"
    fi
}

# check_clap_found LABEL CLAP_DIR HOME [CLAP_PATH]
# The CLAP project's scanner, clap-info (VELTRANE_CLAP_INFO, set by ctest where the build has
# it), looking where hosts look (HOME/.clap, /usr/lib/clap and CLAP_PATH), lists the installed
# plug-in file in CLAP_DIR with the plug-in's id.
check_clap_found() {
    local label=$1 dir=$2 home=$3 search=${4:-} report
    if [[ -z "${VELTRANE_CLAP_INFO:-}" ]]; then
        echo "$label: this build has no clap-info; the CLAP scan is left out"
        return 0
    fi
    report=$(cd "$home" && HOME="$home" CLAP_PATH="$search" "$VELTRANE_CLAP_INFO" --scan-clap-files) ||
        fail "$label: clap-info --scan-clap-files failed"
    grep -qF "\"path\" : \"$dir/$name.clap\"" <<<"$report" || fail "$label: clap-info does not find $dir/$name.clap"
    grep -qF '"id" : "com.tavrel.veltrane-eq"' <<<"$report" || fail "$label: clap-info does not list the plug-in's id"
    grep -qF "\"path\" : \"$dir/$second_name.clap\"" <<<"$report" || fail "$label: clap-info does not find $dir/$second_name.clap"
    grep -qF "\"id\" : \"$second_clap_id\"" <<<"$report" || fail "$label: clap-info does not list the second plug-in's id"
}
