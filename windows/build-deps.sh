#!/usr/bin/env bash
# Builds the static MinGW libraries the Windows modules need and Debian does not package for
# MinGW: libpng, libjpeg-turbo and expat, from Debian's own source packages. (zlib comes from
# libz-mingw-w64-dev.) The result is cached: a prefix whose stamp matches is left alone.
#
#   windows/build-deps.sh <x86_64|i686> <deps-folder>
#
# Leaves <deps-folder>/<triplet>/prefix/{include,lib}. The source packages are fetched once
# into <deps-folder>/src with a private apt state whose source entries are derived from this
# machine's apt configuration; the system's apt configuration is not changed.
set -euo pipefail

arch="${1:?usage: build-deps.sh <x86_64|i686> <deps-folder>}"
deps_dir="${2:?usage: build-deps.sh <x86_64|i686> <deps-folder>}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

case "$arch" in
    x86_64) triplet=x86_64-w64-mingw32 ;;
    i686)   triplet=i686-w64-mingw32 ;;
    *) echo "build-deps: unknown architecture '$arch' (x86_64 or i686)" >&2; exit 2 ;;
esac

source_packages=(libpng1.6 libjpeg-turbo expat)
toolchain="$repo/cmake/toolchains/mingw-$arch.cmake"
mkdir -p "$deps_dir"
deps_dir="$(cd "$deps_dir" && pwd)"
src_dir="$deps_dir/src"
apt_dir="$deps_dir/apt"
arch_dir="$deps_dir/$triplet"
prefix="$arch_dir/prefix"

log() { echo "[windows-deps] $*"; }

#-----------------------------------------------------------------------------------------
# Sources: unpacked once, shared by both architectures.
source_tree() { find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name "$1-*" -print -quit 2>/dev/null; }

fetch_sources() {
    local missing=()
    for p in "${source_packages[@]}"; do
        [[ -n "$(source_tree "$p")" ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0

    log "fetching Debian source packages: ${missing[*]}"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$src_dir"
    python3 "$repo/windows/derive-deb-src.py" "$apt_dir/sources.list.d/derived.sources"
    : > "$apt_dir/sources.list"

    local apt_opts=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache::pkgcache="
        -o "Dir::Cache::srcpkgcache="
        -o "APT::Sandbox::User=root"
    )
    apt-get "${apt_opts[@]}" -qq update

    # A mirror may list a newer version (a security update, say) than it can serve: the
    # versions are tried newest first until one downloads.
    local p v
    for p in "${missing[@]}"; do
        local versions
        versions="$(apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -u \
                    | python3 -c 'import sys, functools, subprocess
cmp = lambda a, b: -1 if subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0 else (0 if a == b else 1)
print("\n".join(sorted(sys.stdin.read().split(), key=functools.cmp_to_key(cmp), reverse=True)))')"
        for v in $versions; do
            if (cd "$src_dir" && apt-get "${apt_opts[@]}" -qq source "$p=$v" >/dev/null 2>&1); then
                log "$p $v unpacked"
                break
            fi
            log "$p $v could not be fetched, trying an older version"
        done
        if [[ -z "$(source_tree "$p")" ]]; then
            echo "build-deps: no version of the source package $p could be fetched (tried: ${versions//$'\n'/ })" >&2
            exit 1
        fi
    done
}

#-----------------------------------------------------------------------------------------
fetch_sources
png_src="$(source_tree libpng1.6)"
jpeg_src="$(source_tree libjpeg-turbo)"
expat_src="$(source_tree expat)"

stamp_text="$triplet $(basename "$png_src") $(basename "$jpeg_src") $(basename "$expat_src") $(sha1sum "$toolchain" "$repo/cmake/toolchains/mingw-common.cmake" "$0" | sha1sum | cut -c1-12)"
stamp="$prefix/.veltrane-deps"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]]; then
    log "$triplet: cached ($(basename "$png_src"), $(basename "$jpeg_src"), $(basename "$expat_src"))"
    exit 0
fi

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

jobs="${JOBS:-2}"
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}" -Wno-dev)

log "$triplet: building $(basename "$jpeg_src")"
cmake -S "$jpeg_src" -B "$arch_dir/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$arch_dir/build-jpeg" -j"$jobs" --target jpeg-static >/dev/null
cp "$arch_dir/build-jpeg/libjpeg.a" "$prefix/lib/"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" "$prefix/include/"

# JUCE includes jpeglib.h inside its own namespace after <windows.h> and refers to that
# namespace's `boolean`. libjpeg's Windows configuration leaves its typedef out once
# <rpcndr.h> has declared the same type globally, so the installed jconfig.h declares it
# always (unsigned char in both places, as the library was compiled).
sed '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$arch_dir/build-jpeg/jconfig.h" > "$prefix/include/jconfig.h"
if grep -q "__RPCNDR_H__" "$prefix/include/jconfig.h" || ! grep -q "^typedef unsigned char boolean;" "$prefix/include/jconfig.h"; then
    echo "build-deps: jconfig.h of $(basename "$jpeg_src") does not declare boolean as expected" >&2
    exit 1
fi

log "$triplet: building $(basename "$png_src")"
cmake -S "$png_src" -B "$arch_dir/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_ALL=ON \
    -DZLIB_INCLUDE_DIR="/usr/$triplet/include" -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" >/dev/null
cmake --build "$arch_dir/build-png" -j"$jobs" --target png_static >/dev/null
cp "$arch_dir/build-png/libpng16.a" "$prefix/lib/libpng16.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$arch_dir/build-png/pnglibconf.h" "$prefix/include/"

# expat keeps its CMake project in a subfolder in some releases.
expat_cmake="$expat_src"
[[ -f "$expat_cmake/CMakeLists.txt" ]] || expat_cmake="$expat_src/expat"

# Without DTD support: the state document has no document type declaration (one is refused),
# and Debian's patches test XML_DTD as a number, which expat's CMake configuration defines
# without a value.
log "$triplet: building $(basename "$expat_src")"
cmake -S "$expat_cmake" -B "$arch_dir/build-expat" "${common[@]}" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=OFF >/dev/null
cmake --build "$arch_dir/build-expat" -j"$jobs" >/dev/null
find "$arch_dir/build-expat" -maxdepth 1 -name 'libexpat*.a' -exec cp {} "$prefix/lib/libexpat.a" \;
cp "$expat_cmake/lib/expat.h" "$expat_cmake/lib/expat_external.h" "$prefix/include/"
if [[ ! -f "$prefix/lib/libexpat.a" ]]; then
    echo "build-deps: the expat build of $(basename "$expat_src") left no static library" >&2
    exit 1
fi

echo "$stamp_text" > "$stamp"
log "$triplet: done in $prefix"
