#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Idempotent: a machine that has everything installs nothing.
#
#   scripts/setup-debian.sh            the Linux build, tests, benchmarks and demo, the standalone
#                                      app, make install and make deb
#   scripts/setup-debian.sh windows    also the MinGW-w64 cross build, NSIS and Wine
#   scripts/setup-debian.sh windows32  also Wine for 32-bit Windows programs (i386 packages
#                                      run through qemu-user where the kernel cannot run
#                                      32-bit programs; large, about 700 MB)
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git python3 patch
    juce-modules-source libpng-dev libjpeg-dev
    libfmt-dev nlohmann-json3-dev libexpat1-dev libsndfile1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core libxtst-dev
    locales
    clang libclang-rt-14-dev clang-format
    libasound2-dev libjack-jackd2-dev lv2-dev liblilv-dev
    help2man file dpkg-dev lintian lilv-utils sordi lv2file jalv
    jackd2 python3-jack-client python3-xlib xdotool x11-utils
    # Ardour, whose ardour7-lua runs the plug-ins headless in the Ardour tests
    ardour
)

needs_i386=0
if [[ "${1:-}" == "windows" || "${1:-}" == "windows32" ]]; then
    # dpkg-dev unpacks the libpng, libjpeg-turbo and expat source packages built for MinGW;
    # python3-numpy compares the editor's pictures at high display scales.
    packages+=(
        g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
        binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
        dpkg-dev
        nsis
        wine wine64 python3-pefile python3-numpy
    )
fi
if [[ "${1:-}" == "windows32" ]]; then
    packages+=(qemu-user wine32:i386)
    needs_i386=1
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
# jackd2 asks whether to allow real-time scheduling for the audio group; the tests run their
# JACK server on the dummy driver and need none.
if printf '%s\n' "${missing[@]}" | grep -qx jackd2; then
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
fi
if ((needs_i386)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
