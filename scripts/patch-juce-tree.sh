#!/bin/sh
# Applies the product's corrections for one JUCE version (cmake/patches/juce-VERSION-*.patch) to
# a JUCE source tree that the build unpacked, once: each applied patch leaves a stamp named after
# its content in the tree, so a tree is never patched twice and a changed patch is noticed.
#
#   scripts/patch-juce-tree.sh TREE VERSION
set -eu

tree=$1
version=$2
patches_dir=$(cd "$(dirname "$0")/../cmake/patches" && pwd)
stamps="$tree/.veltrane-patches"

[ -d "$tree/modules" ] || { echo "patch-juce-tree: $tree has no modules folder" >&2; exit 1; }
mkdir -p "$stamps"

for patch_file in "$patches_dir"/juce-"$version"-*.patch; do
    [ -e "$patch_file" ] || continue
    name=$(basename "$patch_file" .patch)
    stamp="$stamps/$name.$(sha1sum "$patch_file" | cut -c1-12)"
    [ -e "$stamp" ] && continue

    if ls "$stamps/$name".* >/dev/null 2>&1; then
        echo "patch-juce-tree: $tree has an earlier form of $name applied; unpack the tree again" >&2
        exit 1
    fi

    patch -d "$tree/modules" -p1 --forward --batch --silent -i "$patch_file" || {
        echo "patch-juce-tree: $name does not apply to $tree" >&2
        exit 1
    }
    touch "$stamp"
    echo "JUCE $version: applied $name"
done
