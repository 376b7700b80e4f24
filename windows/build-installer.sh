#!/usr/bin/env bash
# Builds the Windows installer from the VST3 bundle in dist/windows (both modules must be
# built: windows/build.sh x86_64 and i686) and the factory presets' .vstpreset files with NSIS.
#
#   windows/build-installer.sh [PRESETS_FOLDER]
#
# The presets are the native build's (build/release/presets/vst3 unless PRESETS_FOLDER says
# otherwise; `make windows` writes them first): a .vstpreset file is the same on every system.
# They are collected in dist/windows/presets, beside the modules.
#
# Leaves dist/windows/<product> <version> Setup.exe.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$repo/dist/windows"
product="Tavrel Veltrane EQ"
company="Tavrel"
version="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"

if [[ ! "$version" =~ ^[0-9]+\.[0-9]+$ ]]; then
    echo "build-installer: no <major>.<minor> version in CMakeLists.txt's project() (found '$version')" >&2
    exit 1
fi

bundle="$dist/$product.vst3"
for arch in x86_64-win x86-win; do
    if [[ ! -f "$bundle/Contents/$arch/$product.vst3" ]]; then
        echo "build-installer: $bundle/Contents/$arch is missing; build both modules first (make windows)" >&2
        exit 1
    fi
done

presets_source="${1:-$repo/build/release/presets/vst3}"
shopt -s nullglob
presets=("$presets_source"/*.vstpreset)
shopt -u nullglob
if ((${#presets[@]} == 0)); then
    echo "build-installer: no .vstpreset files in $presets_source; build them first (cmake --build build/release --target veltrane_vst3_presets)" >&2
    exit 1
fi
rm -rf "$dist/presets"
mkdir -p "$dist/presets"
cp "${presets[@]}" "$dist/presets/"

# The uninstaller removes exactly the presets the installer put there, by name: a user's own
# presets in the same folder stay.
presets_list="$(mktemp "${TMPDIR:-/tmp}/veltrane-presets.XXXXXX.nsh")"
trap 'rm -f "$presets_list"' EXIT
{
    echo "!macro RemoveFactoryPresets folder"
    for preset in "${presets[@]}"; do
        echo "    Delete \"\${folder}\\$(basename "$preset")\""
    done
    echo "!macroend"
} >"$presets_list"

command -v makensis >/dev/null || { echo "build-installer: makensis is missing (package nsis)" >&2; exit 1; }

# The CLAP plug-in files, where the builds made them (both, or neither).
clap=()
if [[ -f "$dist/$product.clap" || -f "$dist/$product 32bit.clap" ]]; then
    for file in "$dist/$product.clap" "$dist/$product 32bit.clap"; do
        [[ -f "$file" ]] || { echo "build-installer: $file is missing; build both modules first (make windows)" >&2; exit 1; }
    done
    clap=("-DCLAP_X64=$dist/$product.clap" "-DCLAP_X86=$dist/$product 32bit.clap")
fi

output="$dist/$product $version Setup.exe"
makensis -V2 -INPUTCHARSET UTF8 \
    "-DPRODUCT=$product" "-DCOMPANY=$company" "-DVERSION=$version" \
    "-DBUNDLE_SOURCE=$bundle" "-DPRESETS_SOURCE=$dist/presets" "-DPRESETS_LIST=$presets_list" "-DOUTFILE=$output" "${clap[@]}" \
    "$repo/windows/installer/Installer.nsi"
echo "Wrote $output"
