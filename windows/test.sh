#!/usr/bin/env bash
# Builds both Windows modules and the installer, and runs their checks.
#
#   windows/test.sh <native build folder>
#
# The native build folder (configured already) supplies the reference: its VST3 module and
# the native build of the VST3 probe, built here if needed; and the factory presets' .vstpreset
# files that the installer carries. Each Windows build folder then
# runs its ctest checks: the static checks of the module files, the module in the probe
# under Wine compared with the native module, its editor opened in the probe under Wine and
# compared with the Linux editor's picture, and the tests of the checkers; the 64-bit one
# also installs and uninstalls the installer under Wine. Checks that need Wine for 32-bit
# programs report themselves skipped where it is missing (`scripts/setup-debian.sh
# windows32` installs it; `make windows-test` does so first).
set -euo pipefail

native="${1:?usage: test.sh <native build folder>}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-2}"

cmake --build "$native" -j"$jobs" --target VeltraneEQ_VST3 veltrane_vst3_probe veltrane_vst3_presets
# The CLAP plug-in and its probe, where the native build has them (the reference of the Windows
# CLAP files' checks).
# The target list is read whole: `grep -q` would stop reading early and, under pipefail, make
# the build tool's broken pipe count as the target missing.
native_targets="$(cmake --build "$native" --target help)"
if grep -q veltrane_clap_probe <<<"$native_targets"; then
    cmake --build "$native" -j"$jobs" --target VeltraneEQ_CLAP veltrane_clap_probe
fi
if grep -q "veltrane_clap_info$" <<<"$native_targets"; then
    cmake --build "$native" -j"$jobs" --target veltrane_clap_info
fi

reference="$native/windows/reference.env"
if [[ ! -f "$reference" ]]; then
    echo "test.sh: $reference is missing; configure $native first" >&2
    exit 1
fi
# shellcheck source=/dev/null
source "$reference"
export VELTRANE_REFERENCE_PROBE VELTRANE_REFERENCE_MODULE
export VELTRANE_REFERENCE_CLAP_PROBE="${VELTRANE_REFERENCE_CLAP_PROBE:-}" VELTRANE_REFERENCE_CLAP="${VELTRANE_REFERENCE_CLAP:-}"
export VELTRANE_REFERENCE_CLAP_INFO="${VELTRANE_REFERENCE_CLAP_INFO:-}"

for arch in x86_64 i686; do
    JOBS="$jobs" "$repo/windows/build.sh" "$arch"
done
"$repo/windows/build-installer.sh" "$native/presets/vst3"

# The two architectures' checks run side by side: each has its own Wine prefixes and each check
# its own virtual display, and much of their time is spent waiting on Wine. Their reports come
# one after the other.
build_dirs=("$repo/build/windows-x64" "$repo/build/windows-x86")
pids=()
for build_dir in "${build_dirs[@]}"; do
    ctest --test-dir "$build_dir/windows" --output-on-failure >"$build_dir/windows/checks.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!build_dirs[@]}"; do
    build_dir="${build_dirs[$i]}"
    wait "${pids[$i]}" || status=1
    cat "$build_dir/windows/checks.log"

    # ctest shows no output of a skipped test: say here why the module was not loaded.
    grep -h "^SKIPPED:" "$build_dir/windows/Testing/Temporary/LastTest.log" 2>/dev/null || true
done

exit "$status"
