#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Idempotent: a machine that has everything installs nothing.
#
#   scripts/setup-debian.sh            the Linux build, tests, benchmarks and demo
#   scripts/setup-debian.sh windows    also the MinGW-w64 cross build and Wine
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git python3
    juce-modules-source
    libgtest-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    locales
    clang libclang-rt-14-dev
)

if [[ "${1:-}" == "windows" ]]; then
    packages+=(
        g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
        binutils-mingw-w64 libz-mingw-w64-dev
        wine wine64 python3-pefile
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
