#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Every source and build file in the repository names its licence in an SPDX line at its top
# (after the #! line of a script):
#   scripts/check-spdx.sh        names the files without it and fails when there are any
#   scripts/check-spdx.sh --add  adds it to them: "// ..." in C++, "# ..." elsewhere
set -euo pipefail
cd "$(dirname "$0")/.."

readonly licence='SPDX-License-Identifier: GPL-3.0-or-later'

# The tracked files that must carry it: C++ sources and headers, CMake files, shell scripts and the
# bash completion, the Makefile, and whatever else starts with #!.
tracked_sources() {
    git ls-files -z | while IFS= read -r -d '' file; do
        case $file in
        *.cpp | *.h | *.h.in | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.sh | *.bash-completion | Makefile)
            echo "$file"
            ;;
        *)
            if [ "$(head -c 2 "$file" | tr -d '\0')" = '#!' ]; then
                echo "$file"
            fi
            ;;
        esac
    done
}

comment_of() {
    case $1 in
    *.cpp | *.h | *.h.in) echo '//' ;;
    *) echo '#' ;;
    esac
}

# Whether the file has the line, in its own comment syntax, among its first three lines.
has_line() {
    head -n 3 "$1" | grep -qxF "$(comment_of "$1") $licence"
}

add_line() {
    local file=$1
    local line
    line="$(comment_of "$file") $licence"
    if [ ! -s "$file" ]; then
        echo "$line" >"$file"
    elif [ "$(head -c 2 "$file")" = '#!' ]; then
        sed -i "1a $line" "$file"
    else
        sed -i "1i $line" "$file"
    fi
}

missing=()
while IFS= read -r file; do
    has_line "$file" || missing+=("$file")
done < <(tracked_sources)

if [ "${1:-}" = --add ]; then
    for file in "${missing[@]}"; do
        add_line "$file"
    done
    echo "SPDX line added to ${#missing[@]} files"
    exit 0
fi

if [ ${#missing[@]} -ne 0 ]; then
    echo "${#missing[@]} files lack '$licence' at their top (scripts/check-spdx.sh --add adds it):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
echo "every source and build file carries its SPDX line"
