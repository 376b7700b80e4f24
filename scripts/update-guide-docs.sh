#!/usr/bin/env bash
# `make guide-docs`: measures the guide to the modes with the built program and module and puts
# it where the README shows it: the pictures, tables and summary.md in docs/guide, and
# summary.md's text between the README's mode-guide marks. The guide tests fail until this has
# been run after a change that moves the measurements.
#
#   scripts/update-guide-docs.sh BUILD_DIR
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build/release}
[[ "$build" = /* ]] || build="$PWD/$build"

artefacts="$build/veltrane-artefacts.sh"
if [[ ! -f "$artefacts" ]]; then
    echo "guide-docs: $artefacts is missing; configure and build $build first (make build)" >&2
    exit 1
fi

VELTRANE_TOOL=""
VELTRANE_VST3_BUNDLE=""
# shellcheck source=/dev/null
source "$artefacts"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$VELTRANE_TOOL" --plugin "$VELTRANE_VST3_BUNDLE" guide "$scratch/guide" >/dev/null

# The README first: if its marks are missing, docs/guide is left as it was too.
python3 - "$root/README.md" "$scratch/guide/summary.md" <<'PYTHON'
import sys

readme_path, summary_path = sys.argv[1], sys.argv[2]
begin, end = "<!-- mode-guide:begin -->\n", "<!-- mode-guide:end -->"
readme = open(readme_path, encoding="utf-8").read()
summary = open(summary_path, encoding="utf-8").read()

if readme.count(begin) != 1 or readme.count(end) != 1 or readme.index(begin) > readme.index(end):
    sys.exit("guide-docs: README.md needs one pair of marks, " + begin.strip() + " and " + end)

head, rest = readme.split(begin)
tail = rest.split(end)[1]
open(readme_path + ".new", "w", encoding="utf-8").write(head + begin + summary + end + tail)
PYTHON
mv "$root/README.md.new" "$root/README.md"

mkdir -p "$root/docs/guide"
cp "$scratch/guide/"* "$root/docs/guide/"
for file in "$scratch/guide/"*; do
    echo "docs/guide/$(basename "$file")"
done
echo "README.md"
