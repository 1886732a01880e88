#!/usr/bin/env bash
# The layers of the source folders, from the bottom: a file includes headers of its own
# folder and of lower layers only, so the folder include graph has no upward edge and
# no cycle. Folders of one rank (the windows below the shell) do not include each other,
# and no global is typed by a class of a higher layer.
# The engine and the core include no Qt. Usage: check_includes.sh SOURCE_DIR
set -u
cd "${1:?source directory}" || exit 2

declare -A rank=(
    [network]=0
    [core]=1
    [platform]=2
    [ui]=3
    [tools]=3
    [conversation]=4
    [options]=4
    [logview]=4
    [shell]=5
)

status=0
checked=0
for folder in "${!rank[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r file; do
        checked=$((checked + 1))
        while IFS=: read -r line target; do
            to="${target%%/*}"
            if [ "$to" != "$folder" ] && { [ -z "${rank[$to]+set}" ] || [ "${rank[$to]}" -ge "${rank[$folder]}" ]; }; then
                echo "$file:$line: includes \"$target\", which is not below ${folder}/"
                status=1
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
            sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
        if [ "$folder" = network ]; then
            # The engine stands on the C++ library alone: the locale and character sets
            # are the platform's, reached through its host.
            while IFS= read -r hit; do
                echo "$file:${hit%%:*}: the engine reads the locale or converts character sets"
                status=1
            done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(iconv\.h|langinfo\.h|locale\.h|clocale|locale)>' "$file")
        fi
        if [ "${rank[$folder]}" -le 1 ]; then
            while IFS= read -r hit; do
                echo "$file:${hit%%:*}: Qt in the ${folder}/ layer"
                status=1
            done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file")
        fi
    done < <(find "$folder" -name '*.h' -o -name '*.cpp' | sort)
done

# Run time points down too: no global of a layer is typed by a class of a layer above it
# (or of another folder of its rank), which would let it call up through that global.
declare -A home=()
for folder in "${!rank[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r name; do
        home[$name]="$folder"
    done < <(find "$folder" -name '*.h' -exec grep -hoE '^[[:space:]]*(class|struct)[[:space:]]+T[A-Za-z0-9_]+([[:space:]]+final)?[[:space:]]*(:|\{)' {} + |
        sed -E 's/^[[:space:]]*(class|struct)[[:space:]]+(T[A-Za-z0-9_]+).*/\2/')
done
for folder in "${!rank[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file line text; do
        for name in $(grep -oE '\bT[A-Z][A-Za-z0-9_]*' <<<"$text" | sort -u); do
            owner="${home[$name]:-}"
            [ -n "$owner" ] && [ "$owner" != "$folder" ] || continue
            if [ "${rank[$owner]}" -ge "${rank[$folder]}" ]; then
                echo "$file:$line: the global names $name of ${owner}/, which is not below ${folder}/"
                status=1
            fi
        done
    done < <(find "$folder" \( -name '*.h' -o -name '*.cpp' \) -exec grep -HnE '^[[:space:]]*extern[[:space:]]' {} +)
done

if [ "$checked" -eq 0 ]; then
    echo "no sources found under $(pwd)"
    exit 1
fi
[ "$status" -eq 0 ] && echo "$checked files: every include and every global's type points down the layers"
exit "$status"
