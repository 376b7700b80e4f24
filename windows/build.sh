#!/usr/bin/env bash
# Cross-builds one Windows module with MinGW-w64 from this source tree and collects it in
# dist/windows.
#
#   windows/build.sh <x86_64|i686>
#
# Environment:
#   JOBS                        parallel compile jobs (default 2)
#   VELTRANE_REFERENCE_PROBE    the native veltrane_vst3_probe and the native VST3 module
#   VELTRANE_REFERENCE_MODULE   file; when both are set, the Windows host test also compares
#                               the module's report with theirs
set -euo pipefail

arch="${1:?usage: build.sh <x86_64|i686>}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

case "$arch" in
    x86_64) build_dir="$repo/build/windows-x64" ;;
    i686)   build_dir="$repo/build/windows-x86" ;;
    *) echo "build.sh: unknown architecture '$arch' (x86_64 or i686)" >&2; exit 2 ;;
esac

deps_dir="$repo/build/windows-deps"
triplet="$arch-w64-mingw32"
jobs="${JOBS:-2}"

JOBS="$jobs" "$repo/windows/build-deps.sh" "$arch" "$deps_dir"

reference=()
if [[ -n "${VELTRANE_REFERENCE_PROBE:-}" && -n "${VELTRANE_REFERENCE_MODULE:-}" ]]; then
    reference=(-DVELTRANE_REFERENCE_PROBE="$VELTRANE_REFERENCE_PROBE"
               -DVELTRANE_REFERENCE_MODULE="$VELTRANE_REFERENCE_MODULE")
fi
if [[ -n "${VELTRANE_REFERENCE_CLAP_PROBE:-}" && -n "${VELTRANE_REFERENCE_CLAP:-}" ]]; then
    reference+=(-DVELTRANE_REFERENCE_CLAP_PROBE="$VELTRANE_REFERENCE_CLAP_PROBE"
                -DVELTRANE_REFERENCE_CLAP="$VELTRANE_REFERENCE_CLAP"
                -DVELTRANE_REFERENCE_CLAP_INFO="${VELTRANE_REFERENCE_CLAP_INFO:-}")
fi

cmake -S "$repo" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVELTRANE_WINDOWS_DEPS_PREFIX="$deps_dir/$triplet/prefix" \
    -DVELTRANE_PLUGIN_FORMATS=VST3 \
    -DVELTRANE_HOST_VST3=OFF \
    -DVELTRANE_BUILD_TESTS=OFF \
    -DVELTRANE_BUILD_TOOLS=OFF \
    -DVELTRANE_BUILD_BENCHMARKS=OFF \
    -DVELTRANE_BUILD_FUZZERS=OFF \
    "${reference[@]}" >/dev/null

cmake --build "$build_dir" -j"$jobs"
