#!/usr/bin/env bash
# make install and make uninstall, as they run (scripts/install.sh on the build), into scratch
# folders: the user's folders under a scratch HOME, and PREFIX=/usr/local staged under DESTDIR.
#
#   tests/install/install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
#
# Each case checks that every file lands where it belongs and nothing else is written, that the
# LV2 host library (lv2ls) and the VST3 host (the installed veltrane, with and without --plugin)
# find the installed copies, that installing again changes nothing, and that uninstall removes
# exactly what the install wrote: files that were there before stay. Then the bad inputs.
set -euo pipefail

source_dir=$1
build=$2
work=$3
install="$source_dir/scripts/install.sh"
# shellcheck source=tests/install/installed_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/installed_checks.sh"

rm -rf "$work"
mkdir -p "$work"

# What the build made; VELTRANE_CLAP_FILE is empty where it made no CLAP plug-in.
# shellcheck source=/dev/null
source "$build/veltrane-artefacts.sh"

# Every path under a folder, one a line, relative to it.
tree_of() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort)
}

# Every path under a folder, one a line, in full.
paths_under() {
    find "$1" -mindepth 1 | LC_ALL=C sort
}

# run_case LABEL HOME PREFIX DESTDIR SCAN BIN VST3 LV2 MAN DATA PRESETS CLAP
# The install's environment, the folder that holds everything it may write (SCAN), and the
# places (programs, VST3, LV2, manual pages, manifest, VST3 presets, CLAP) as the installed
# programs see them.
run_case() {
    local label=$1 home=$2 prefix=$3 destdir=$4 scan=$5 bin=$6 vst3=$7 lv2=$8 man=$9 data=${10} presets=${11} clap=${12}
    local root=$destdir
    echo "== $label"
    mkdir -p "$home"
    run() { env HOME="$home" PREFIX="$prefix" DESTDIR="$destdir" "$install" "$@"; }

    # Things of the user's own that were there before: another plug-in, another program, a
    # preset the user saved where hosts save this plug-in's presets.
    mkdir -p "$root$vst3/Other.vst3" "$root$bin" "$root$presets"
    echo "not ours" >"$root$vst3/Other.vst3/other.so"
    echo "not ours" >"$root$bin/other-program"
    echo "not ours" >"$root$presets/My Own.vstpreset"
    local before
    before=$(paths_under "$scan")

    run install "$build" >"$work/$label-install.log"

    # What was written: exactly the product's files, each where it belongs.
    local written
    written=$(LC_ALL=C comm -13 <(echo "$before") <(paths_under "$scan"))
    # shellcheck source=/dev/null
    source "$build/veltrane-artefacts.sh"
    local second_presets
    second_presets="$(dirname "$presets")/$second_name"
    local -a expected=(
        "$bin/veltrane" "$bin/veltrane-eq"
        "$vst3/$name.vst3" "$lv2/$name.lv2" "$vst3/$second_name.vst3" "$lv2/$second_name.lv2"
        "$man/veltrane.1.gz" "$man/veltrane-eq.1.gz"
        "$data/install-manifest")
    for path in "$VELTRANE_VST3_PRESETS_DIR"/*.vstpreset; do
        expected+=("$presets/$(basename "$path")")
    done
    for path in "$VELTRANE_CHANNELS_VST3_PRESETS_DIR"/*.vstpreset; do
        expected+=("$second_presets/$(basename "$path")")
    done
    if [[ -n "$VELTRANE_CLAP_FILE" ]]; then
        expected+=("$clap/$name.clap" "$clap/$second_name.clap")
    fi
    for path in "${expected[@]}"; do
        [[ -e "$root$path" ]] || fail "$label: $path was not installed"
    done
    for path in "$bin/veltrane" "$bin/veltrane-eq"; do
        [[ -x "$root$path" ]] || fail "$label: $path is not executable"
    done
    while IFS= read -r path; do
        local absolute=${path#"$root"}
        local known=0
        for place in "${expected[@]}"; do
            if [[ "$absolute" == "$place" || "$absolute" == "$place/"* || "$place" == "$absolute/"* ]]; then
                known=1
            fi
        done
        ((known)) || fail "$label: the install wrote $absolute, which is not part of the product"
    done <<<"$written"

    # The bundles are the build's, file for file.
    diff <(tree_of "$VELTRANE_VST3_BUNDLE") <(tree_of "$root$vst3/$name.vst3") >/dev/null ||
        fail "$label: the installed VST3 bundle's files differ from the build's"
    diff <(tree_of "$VELTRANE_LV2_BUNDLE") <(tree_of "$root$lv2/$name.lv2") >/dev/null ||
        fail "$label: the installed LV2 bundle's files differ from the build's"
    diff <(tree_of "$VELTRANE_CHANNELS_VST3_BUNDLE") <(tree_of "$root$vst3/$second_name.vst3") >/dev/null ||
        fail "$label: the second plug-in's installed VST3 bundle's files differ from the build's"
    diff <(tree_of "$VELTRANE_CHANNELS_LV2_BUNDLE") <(tree_of "$root$lv2/$second_name.lv2") >/dev/null ||
        fail "$label: the second plug-in's installed LV2 bundle's files differ from the build's"

    # The manifest lists exactly what was written.
    diff <(while IFS= read -r path; do echo "${path#"$root"}"; done <<<"$written" | LC_ALL=C sort) \
        <(sed 's|^[df] ||' "$root$data/install-manifest" | LC_ALL=C sort) ||
        fail "$label: the manifest is not the list of what the install wrote"

    # Hosts find the installed copies.
    check_hosts_find "$label" "$root$lv2" "$root$vst3/$name.vst3" "$root$bin/veltrane" "$home"
    check_presets_load "$label" "$root$presets" "$VELTRANE_VST3_PRESETS_DIR" "$root$vst3/$name.vst3" "$root$bin/veltrane" "$home" "$work"
    if [[ -n "$VELTRANE_CLAP_FILE" ]]; then
        # The user's folder is one clap-info searches by itself; a prefix is given as CLAP_PATH.
        check_clap_found "$label" "$root$clap" "$home" "${prefix:+$root$clap}"
    fi
    for page in veltrane veltrane-eq; do
        zcat "$root$man/$page.1.gz" | grep -q '^\.SH NAME' || fail "$label: $page.1.gz is not a manual page"
    done
    zcat "$root$man/veltrane.1.gz" | grep -q 'render' || fail "$label: veltrane's manual page lacks its commands"
    for page in veltrane veltrane-eq; do
        zcat "$root$man/$page.1.gz" | grep '^\.TH' | grep -qF "$VELTRANE_VERSION" ||
            fail "$label: $page.1.gz does not name the version $VELTRANE_VERSION: $(zcat "$root$man/$page.1.gz" | grep '^\.TH')"
    done

    # Installing again gives the same files and the same manifest.
    local manifest_before
    manifest_before=$(LC_ALL=C sort "$root$data/install-manifest")
    run install "$build" >>"$work/$label-install.log"
    [[ "$(LC_ALL=C comm -13 <(echo "$before") <(paths_under "$scan"))" == "$written" ]] || fail "$label: a second install wrote other files"
    [[ "$(LC_ALL=C sort "$root$data/install-manifest")" == "$manifest_before" ]] || fail "$label: a second install changed the manifest"

    # Uninstall leaves what was there before, and nothing else.
    run uninstall >"$work/$label-uninstall.log"
    [[ "$(paths_under "$scan")" == "$before" ]] ||
        fail "$label: uninstall did not leave what was there before: $(diff <(echo "$before") <(paths_under "$scan") | tr '\n' ' ')"

    # A second uninstall has nothing to remove and says so.
    local status=0 message
    message=$(run uninstall 2>&1) || status=$?
    [[ $status -eq 1 ]] || fail "$label: uninstall with nothing installed: status $status, expected 1"
    grep -q "nothing to uninstall" <<<"$message" || fail "$label: uninstall with nothing installed says: $message"
    echo "$label: installed, found by lv2ls, veltrane${VELTRANE_CLAP_FILE:+ and clap-info}, presets loaded, reinstalled, uninstalled"
}

home="$work/user/home"
run_case "user" "$home" "" "" "$home" \
    "$home/.local/bin" "$home/.vst3" "$home/.lv2" "$home/.local/share/man/man1" "$home/.local/share/veltrane-eq" \
    "$home/.vst3/presets/Tavrel/$name" "$home/.clap"

root="$work/system/root"
run_case "system" "$work/system/home" "/usr/local" "$root" "$root" \
    "/usr/local/bin" "/usr/local/lib/vst3" "/usr/local/lib/lv2" "/usr/local/share/man/man1" "/usr/local/share/veltrane-eq" \
    "/usr/local/share/vst3/presets/Tavrel/$name" "/usr/local/lib/clap"

# Bad input: a clear error, nothing written.
echo "== bad input"
bad="$work/bad"
mkdir -p "$bad"
while IFS='|' read -r label prefix action folder expected; do
    status=0
    message=$(cd "$bad" && env HOME="$bad/home" PREFIX="$prefix" DESTDIR="$bad/root" "$install" "$action" ${folder:+"$folder"} 2>&1) ||
        status=$?
    [[ $status -ne 0 ]] || fail "bad input ($label) was accepted"
    grep -qF "$expected" <<<"$message" || fail "bad input ($label): says '$message', expected '$expected'"
    [[ ! -e "$bad/root" && ! -e "$bad/home" ]] || fail "bad input ($label) wrote files"
    echo "$label: refused: $message"
done <<EOF
relative prefix|usr/local|install|$build|PREFIX must be an absolute path
not a build|/usr/local|install|$bad|is not a configured build
no build given|/usr/local|install||usage:
unknown action|/usr/local|reinstall||usage:
EOF
echo "install and uninstall: all checks passed"
