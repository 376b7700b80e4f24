#!/usr/bin/env bash
# The Debian package, made as make deb makes it (CPack on the build) into a scratch folder.
#
#   tests/install/package_test.sh BUILD_DIR WORK_DIR
#
# Checks its file name, control fields and contents, lintian's verdict (no errors, no
# warnings), then installs it with dpkg into a scratch root, checks that the LV2 host library
# (lv2ls) and the VST3 host (the packaged veltrane) find the installed copies, removes it with
# dpkg and checks that nothing of it is left.
set -euo pipefail

build=$1
work=$2
# shellcheck source=tests/install/installed_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/installed_checks.sh"

# What the build made, and its version.
# shellcheck source=/dev/null
source "$build/veltrane-artefacts.sh"
version=$VELTRANE_VERSION

rm -rf "$work"
mkdir -p "$work/package"
(cd "$work/package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }

deb="$work/package/veltrane-eq_${version}_amd64.deb"
[[ -f "$deb" ]] || fail "no $deb; cpack made: $(cd "$work/package" && ls ./*.deb 2>/dev/null)"
echo "== $(basename "$deb")"

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
while IFS='|' read -r key expected; do
    [[ "$(field "$key")" == "$expected" ]] || fail "control field $key is '$(field "$key")', expected '$expected'"
done <<EOF
Package|veltrane-eq
Version|$version
Architecture|amd64
Section|sound
Priority|optional
Maintainer|Tavrel <packages@tavrel.com>
Homepage|https://www.tavrel.com
Recommends|libjack-jackd2-0 | libjack-0.125
EOF
# The dependencies are dpkg-shlibdeps' findings: every library the programs and modules link,
# each with the version it needs.
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libgcc-s1 libasound2 libfreetype6 libsndfile1; do
    grep -qE "(^|, )${library//+/\\+} \(>= [0-9][^)]*\)" <<<"$depends" || fail "Depends lacks a versioned $library: $depends"
done
[[ "$(field Description | head -1)" == "four-band equaliser plug-in whose bands saturate or compress" ]] ||
    fail "the synopsis is '$(field Description | head -1)'"
(($(field Description | wc -l) > 3)) || fail "the description has no long text"

# Contents: the product's files under /usr, owned by root, with Debian's permissions.
listing="$work/contents.txt"
dpkg-deb --contents "$deb" >"$listing"
# (The archive's root, "./", which dpkg-deb lists and CPack does not, is no file of the product.)
contents=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' "$listing" | sed 's|^\./|/|; s|/$||; /^$/d' | LC_ALL=C sort)
# shellcheck source=/dev/null
source "$build/veltrane-artefacts.sh"
expected=$(
    {
        printf '%s\n' /usr /usr/bin /usr/lib /usr/lib/vst3 /usr/lib/lv2 /usr/share /usr/share/man /usr/share/man/man1 \
            /usr/share/doc /usr/share/doc/veltrane-eq /usr/bin/veltrane /usr/bin/veltrane-eq \
            /usr/share/man/man1/veltrane.1.gz /usr/share/man/man1/veltrane-eq.1.gz \
            /usr/share/doc/veltrane-eq/copyright /usr/share/doc/veltrane-eq/changelog.gz
        (cd "$(dirname "$VELTRANE_VST3_BUNDLE")" && find "$name.vst3" | sed 's|^|/usr/lib/vst3/|')
        (cd "$(dirname "$VELTRANE_LV2_BUNDLE")" && find "$name.lv2" | sed 's|^|/usr/lib/lv2/|')
        (cd "$(dirname "$VELTRANE_CHANNELS_VST3_BUNDLE")" && find "$second_name.vst3" | sed 's|^|/usr/lib/vst3/|')
        (cd "$(dirname "$VELTRANE_CHANNELS_LV2_BUNDLE")" && find "$second_name.lv2" | sed 's|^|/usr/lib/lv2/|')
        # The factory presets where the VST3 preset locations put a vendor's, for all users.
        printf '%s\n' /usr/share/vst3 /usr/share/vst3/presets /usr/share/vst3/presets/Tavrel "/usr/share/vst3/presets/Tavrel/$name"
        (cd "$VELTRANE_VST3_PRESETS_DIR" && find . -name '*.vstpreset' | sed "s|^\./|/usr/share/vst3/presets/Tavrel/$name/|")
        echo "/usr/share/vst3/presets/Tavrel/$second_name"
        (cd "$VELTRANE_CHANNELS_VST3_PRESETS_DIR" && find . -name '*.vstpreset' | sed "s|^\./|/usr/share/vst3/presets/Tavrel/$second_name/|")
        if [[ -n "$VELTRANE_CLAP_FILE" ]]; then
            printf '%s\n' /usr/lib/clap "/usr/lib/clap/$name.clap" "/usr/lib/clap/$second_name.clap"
        fi
    } | LC_ALL=C sort
)
diff <(echo "$expected") <(echo "$contents") || fail "the package's files are not the product's (above: expected < > packaged)"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$listing" || fail "files not owned by root/root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print; bad = 1 }
     $1 ~ /^-/ && $NF ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print; bad = 1 }
     $1 ~ /^-/ && $NF !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print; bad = 1 }
     END { exit bad }' "$listing" || fail "files or folders with other permissions than 755 for folders and programs, 644 for the rest"
echo "control fields and contents as expected"

# lintian: no errors and no warnings.
lintian_log="$work/lintian.txt"
lintian --no-cfg --fail-on none --display-level '>=warning' "$deb" >"$lintian_log" 2>&1 || true
if grep -E '^[EW]: ' "$lintian_log"; then
    fail "lintian reports the errors or warnings above"
fi
echo "lintian: no errors, no warnings"

# Install into a scratch root with dpkg, use, remove.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
dpkg_root --install "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; fail "dpkg --install failed"; }
[[ "$(dpkg-query --admindir="$root/var/lib/dpkg" --showformat='${Status}' --show veltrane-eq)" == "install ok installed" ]] ||
    fail "dpkg does not record the package as installed"

check_hosts_find "package" "$root/usr/lib/lv2" "$root/usr/lib/vst3/$name.vst3" "$root/usr/bin/veltrane" "$work"
check_presets_load "package" "$root/usr/share/vst3/presets/Tavrel/$name" "$VELTRANE_VST3_PRESETS_DIR" \
    "$root/usr/lib/vst3/$name.vst3" "$root/usr/bin/veltrane" "$work" "$work"
if [[ -n "$VELTRANE_CLAP_FILE" ]]; then
    check_clap_found "package" "$root/usr/lib/clap" "$work" "$root/usr/lib/clap"
fi
echo "installed with dpkg; lv2ls and veltrane find the installed copies and presets"

dpkg_root --remove veltrane-eq >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg --remove failed"; }
left=$(find "$root/usr" 2>/dev/null || true)
[[ -z "$left" ]] || fail "dpkg --remove left: $left"
echo "removed with dpkg; nothing left"
echo "package: all checks passed"
