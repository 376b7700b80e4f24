#!/usr/bin/env bash
# Builds both Windows modules and runs their checks.
#
#   windows/test.sh <native build folder>
#
# The native build folder (configured already) supplies the reference: its VST3 module and
# the native build of the VST3 probe, built here if needed. Each Windows build folder then
# runs its ctest checks: the static checks of the module files, the module in the probe
# under Wine compared with the native module, and the tests of the checkers. The 32-bit
# module's Wine check reports itself skipped where this machine cannot run 32-bit Windows
# programs (see `make windows-test32`).
set -euo pipefail

native="${1:?usage: test.sh <native build folder>}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-2}"

cmake --build "$native" -j"$jobs" --target VeltraneEQ_VST3 veltrane_vst3_probe

reference="$native/windows/reference.env"
if [[ ! -f "$reference" ]]; then
    echo "test.sh: $reference is missing; configure $native first" >&2
    exit 1
fi
# shellcheck source=/dev/null
source "$reference"
export VELTRANE_REFERENCE_PROBE VELTRANE_REFERENCE_MODULE

status=0
for arch in x86_64 i686; do
    JOBS="$jobs" "$repo/windows/build.sh" "$arch"
    case "$arch" in
        x86_64) build_dir="$repo/build/windows-x64" ;;
        i686)   build_dir="$repo/build/windows-x86" ;;
    esac
    ctest --test-dir "$build_dir/windows" --output-on-failure || status=1

    # ctest shows no output of a skipped test: say here why the module was not loaded.
    grep -h "^SKIPPED:" "$build_dir/windows/Testing/Temporary/LastTest.log" 2>/dev/null || true
done

exit "$status"
