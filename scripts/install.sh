#!/usr/bin/env bash
# `make install` and `make uninstall`: puts the built product into the user's or the system's
# folders and takes it away again.
#
#   scripts/install.sh install BUILD_DIR
#   scripts/install.sh uninstall
#
# Without PREFIX, the user's folders: both plug-ins' VST3 bundles in ~/.vst3 and LV2 bundles in
# ~/.lv2, their factory presets' .vstpreset files in ~/.vst3/presets/Tavrel/<plug-in>, the
# veltrane program and the standalone app (veltrane-eq) in ~/.local/bin, their manual pages in
# ~/.local/share/man/man1. With PREFIX (e.g. /usr/local): PREFIX/lib/vst3, PREFIX/lib/lv2,
# PREFIX/share/vst3/presets/Tavrel/<plug-in>, PREFIX/bin and PREFIX/share/man/man1. The CLAP
# plug-ins, where the build made them, go to ~/.clap or PREFIX/lib/clap. The presets are
# placed file by file: presets a user saved in the same folder stay. DESTDIR, when set, is put
# in front of every path, for staged installs. What goes where is the build's install layout (cmake --install); this script
# only places it.
#
# Every file and every folder the install created is listed in a manifest
# (~/.local/share/veltrane-eq/install-manifest, or PREFIX/share/veltrane-eq/install-manifest),
# and uninstall removes exactly those: folders only when nothing else is left in them. Installing
# again first removes what the previous install listed.
set -euo pipefail

usage() {
    echo "usage: $0 install BUILD_DIR | uninstall   (PREFIX and DESTDIR from the environment)" >&2
    exit 2
}

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

action=${1:-}
[[ "$action" == install || "$action" == uninstall ]] || usage

# Where the build's layout keeps each plug-in's factory presets (cmake/Packaging.cmake).
vendor="Tavrel"
presets="share/vst3/presets/$vendor"

prefix=${PREFIX:-}
destdir=${DESTDIR:-}
destdir=${destdir%/}

if [[ -n "$prefix" ]]; then
    [[ "$prefix" = /* ]] || fail "PREFIX must be an absolute path, not '$prefix'"
    prefix=${prefix%/}
    declare -A places=([bin]="$prefix/bin" [lib/vst3]="$prefix/lib/vst3" [lib/lv2]="$prefix/lib/lv2"
        [$presets]="$prefix/$presets" [share/man/man1]="$prefix/share/man/man1" [lib/clap]="$prefix/lib/clap")
    data="$prefix/share/veltrane-eq"
else
    [[ -n "${HOME:-}" && "$HOME" = /* ]] || fail "HOME is not set to an absolute path; set it or give PREFIX"
    declare -A places=([bin]="$HOME/.local/bin" [lib/vst3]="$HOME/.vst3" [lib/lv2]="$HOME/.lv2"
        [$presets]="$HOME/.vst3/presets/$vendor" [share/man/man1]="$HOME/.local/share/man/man1"
        [lib/clap]="$HOME/.clap")
    data="$HOME/.local/share/veltrane-eq"
fi
manifest="$data/install-manifest"

# Removes what a manifest lists: files first, then the folders, deepest first, when empty.
remove_listed() {
    local list=$1 kind path
    local -a folders=()
    while IFS= read -r line; do
        kind=${line%% *}
        path=$destdir${line#* }
        case "$kind" in
            f) if [[ -f "$path" || -L "$path" ]]; then rm -f -- "$path"; fi ;;
            d) folders+=("$path") ;;
            *) fail "$list: unreadable line '$line'; nothing more removed" ;;
        esac
    done <"$list"
    local i
    for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
        path=${folders[i]}
        if [[ -d "$path" ]] && ! rmdir -- "$path" 2>/dev/null; then
            echo "kept $path: it holds files this install did not put there" >&2
        fi
    done
}

if [[ "$action" == uninstall ]]; then
    [[ -f "$destdir$manifest" ]] || fail "nothing to uninstall: no manifest at $destdir$manifest (give the PREFIX and DESTDIR the install was given)"
    # The manifest lists itself and its folder, so it goes with the rest.
    listed=$(mktemp)
    trap 'rm -f "$listed"' EXIT
    cp "$destdir$manifest" "$listed"
    remove_listed "$listed"
    echo "removed what $manifest listed"
    exit 0
fi

build=${2:-}
[[ -n "$build" ]] || usage
[[ -f "$build/cmake_install.cmake" ]] || fail "$build is not a configured build (make build first)"

# The build's layout, installed into a scratch folder first and placed from there.
stage=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-install.XXXXXX")
new_manifest=$(mktemp)
trap 'rm -rf "$stage" "$new_manifest"' EXIT
# cmake --install reads DESTDIR itself; the stage is a plain folder.
env -u DESTDIR cmake --install "$build" --prefix "$stage" --component product --strip >/dev/null

if [[ -f "$destdir$manifest" ]]; then
    remove_listed "$destdir$manifest"
fi

# Creates a folder and its missing parents, listing the ones it created (outermost first).
make_folder() {
    local path=$1 missing=()
    while [[ ! -d "$destdir$path" ]]; do
        missing=("$path" "${missing[@]}")
        path=$(dirname "$path")
    done
    for path in "${missing[@]}"; do
        mkdir -- "$destdir$path"
        echo "d $path" >>"$new_manifest"
    done
}

# Copies one staged item (a file or a bundle folder) to its place, listing all it wrote.
place() {
    local item=$1 target=$2
    local name
    name=$(basename "$item")
    make_folder "$target"
    if [[ -e "$destdir$target/$name" || -L "$destdir$target/$name" ]]; then
        echo "replacing $target/$name, which this install did not put there" >&2
    fi
    rm -rf -- "$destdir$target/$name.new"
    cp -R --preserve=mode -- "$item" "$destdir$target/$name.new"
    rm -rf -- "$destdir$target/${name:?}"
    mv -- "$destdir$target/$name.new" "$destdir$target/$name"
    local entry
    while IFS= read -r -d '' entry; do
        if [[ -d "$entry" && ! -L "$entry" ]]; then
            echo "d ${entry#"$destdir"}"
        else
            echo "f ${entry#"$destdir"}"
        fi
    done < <(find "$destdir$target/$name" -print0) >>"$new_manifest"
    cp "$new_manifest" "$destdir$manifest"
    echo "  $target/$name"
}

# A staged install's root is made, but is not part of what it installed.
if [[ -n "$destdir" ]]; then
    mkdir -p -- "$destdir"
fi

# The manifest is written first and kept up to date, so that even an install that stops half
# way can be uninstalled.
make_folder "$data"
echo "f $manifest" >>"$new_manifest"
cp "$new_manifest" "$destdir$manifest"
chmod 644 "$destdir$manifest"

where="the user's folders"
[[ -z "$prefix" ]] || where=$prefix
echo "installing into $where${destdir:+ under $destdir}:"
for layout in bin lib/vst3 lib/lv2 share/man/man1; do
    for item in "$stage/$layout"/*; do
        [[ -e "$item" ]] || fail "the build's install layout has nothing in $layout"
        place "$item" "${places[$layout]}"
    done
done
# Each plug-in's presets file by file, into its own folder.
for folder in "$stage/$presets"/*; do
    [[ -d "$folder" ]] || fail "the build's install layout has no presets in $presets"
    for item in "$folder"/*; do
        [[ -e "$item" ]] || fail "the build's install layout has nothing in $presets/${folder##*/}"
        place "$item" "${places[$presets]}/${folder##*/}"
    done
done
# The CLAP plug-in only where the build made one.
for item in "$stage/lib/clap"/*; do
    if [[ -e "$item" ]]; then
        place "$item" "${places[lib/clap]}"
    fi
done
echo "  $manifest (what make uninstall removes)"
