#!/usr/bin/env bash
# Every tracked C++ source as the repository's .clang-format lays it out. Prints each
# file that differs (with `--diff`, also how) and fails if there is one.
# Usage: check_format.sh SOURCE_DIR [--diff]
set -u
cd "${1:?source directory}" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
# The tree is kept as clang-format 14 (Debian 12's) lays it out; other major versions
# break lines differently under the same options, so they are not asked.
kept=14
major="$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')"
if [ "$major" != "$kept" ]; then
    echo "NOTE: the layout is not checked: this clang-format is version $major, the tree is kept by version $kept"
    exit 0
fi

status=0
checked=0
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        echo "not formatted: $file"
        [ "${2:-}" = --diff ] && clang-format --style=file "$file" | diff -u "$file" - | sed -n '1,40p'
        status=1
    fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ "$checked" -eq 0 ]; then
    echo "no tracked sources under $(pwd)"
    exit 1
fi
[ "$status" -eq 0 ] && echo "$checked sources formatted ($(clang-format --version))"
exit "$status"
