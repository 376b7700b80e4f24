#!/usr/bin/env bash
# Fails, listing each file and the first of its lines, when a C++ source of the project is not
# as clang-format (Debian's, version 14) writes it with the project's .clang-format.
#
#   scripts/check-format.sh            checks every C++ file git tracks (or, outside a git
#                                      checkout, every one under the project's source folders)
#   scripts/check-format.sh FILE...    checks the files given
#
# `clang-format -i FILE` puts a file right.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$formatter" ]]; then
    echo "check-format: clang-format is not installed (scripts/setup-debian.sh installs it)" >&2
    exit 1
fi

if (($# > 0)); then
    files=("$@")
elif git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git -C "$root" ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find source tools tests fuzz bench windows -name '*.cpp' -o -name '*.h' | sort)
fi

unformatted=0
for file in "${files[@]}"; do
    [[ -f "$file" ]] || continue
    if ! report=$("$formatter" --style=file --dry-run --Werror "$file" 2>&1); then
        first=$(grep -m1 -o '^[^:]*:[0-9]*' <<<"$report" || echo "$file")
        echo "check-format: $first is not formatted (clang-format -i $file)"
        unformatted=$((unformatted + 1))
    fi
done

if ((unformatted > 0)); then
    echo "check-format: $unformatted of ${#files[@]} files are not formatted" >&2
    exit 1
fi
echo "check-format: all ${#files[@]} files are formatted"
