#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# docs-test.sh CHECK PROGRAM MANPAGE COMPLETION
#
# Holds the manual page and the bash completion to the program itself: its --help text and its
# parser. The checks:
#   ManPageDescribesEveryOption    each option of --help has an entry under OPTIONS and nothing
#                                  else has one; each exit status of --help is under EXIT STATUS
#   ManPageRendersWithoutWarnings  groff -ww and man --warnings (as lintian runs it) stay silent
#   CompletionOffersEveryOption    the options offered on an empty command line are those of --help
#   CompletionWordsAreAccepted     every channel and mode offered is accepted by the parser, the
#                                  channels are all there are, the modes all that --help names
#   ManPageSynopsisGivesValues     each option that takes a value in --help has one in the
#                                  page's SYNOPSIS
#   CompletionQuotesProfileNames   a profile name with spaces completes as one word of the shell
set -uo pipefail

check=$1
program=$2
manpage=$3
completion=$4

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# No copy of the program that the user runs may be reached: the bus address leads nowhere.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kovarin-docs-test-bus
export LC_ALL=C.UTF-8

help=$("$program" --help) || {
    echo "FAIL: $program --help failed" >&2
    exit 1
}

# The options of --help, one a line: the first column of the lines under "Options:".
help_options() {
    sed -n '/^Options:/,/^$/p' <<<"$help" |
        sed -nE 's/^  ((-[a-z], )?--[a-z-]+).*/\1/p' | sed 's/, /\n/' | sort -u
}

# The exit statuses that --help names, one a line.
help_exit_statuses() {
    sed -n '/^Exit status:/,/^$/p' <<<"$help" | tr '\n' ' ' | grep -oE '(:|;) [0-9]+' |
        grep -oE '[0-9]+' | sort -u
}

# The words matching PATTERN in the tags of the page's SECTION: the lines after each .TP, with the
# page's escaped hyphens as plain ones.
manpage_tags() {
    local section=$1 pattern=$2
    awk -v heading=".SH $section" '
        /^\.SH/ { inside = ($0 == heading); next }
        inside && tag { print; tag = 0; next }
        inside && /^\.TP/ { tag = 1 }
    ' "$manpage" | sed 's/\\-/-/g' | grep -oE -- "$pattern" | sort -u
}

# What the completion offers on `kovarin-controller WORDS...`, the last word being completed.
complete_line() {
    bash -c 'source "$1" && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
             _kovarin_controller && printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$completion" kovarin-controller "$@" | sed '/^$/d' | sort
}

# The exit status of the program on these arguments.
exit_status() {
    "$program" "$@" >/dev/null 2>&1
    echo $?
}

# A list must have entries, or a check over it proves nothing.
expect_some() {
    local what=$1 list=$2 least=$3
    if [ "$(wc -w <<<"$list")" -lt "$least" ]; then
        fail "expected at least $least $what, found: ${list:-nothing}"
        return 1
    fi
}

same_sets() {
    local what=$1 expected=$2 found=$3
    local missing extra
    missing=$(comm -23 <(sort -u <<<"$expected") <(sort -u <<<"$found") | tr '\n' ' ')
    extra=$(comm -13 <(sort -u <<<"$expected") <(sort -u <<<"$found") | tr '\n' ' ')
    [ -z "$missing" ] || fail "$what: missing $missing"
    [ -z "$extra" ] || fail "$what: not in --help: $extra"
}

ManPageDescribesEveryOption() {
    local options statuses
    options=$(help_options)
    statuses=$(help_exit_statuses)
    expect_some "options in --help" "$options" 5
    expect_some "exit statuses in --help" "$statuses" 3
    same_sets "options under OPTIONS in $manpage" "$options" "$(manpage_tags OPTIONS '--?[a-z][a-z-]*')"
    same_sets "exit statuses under EXIT STATUS in $manpage" "$statuses" "$(manpage_tags 'EXIT STATUS' '[0-9]+')"
}

ManPageRendersWithoutWarnings() {
    local out
    out=$(groff -man -ww -z "$manpage" 2>&1)
    [ -z "$out" ] || fail "groff -man -ww -z $manpage: $out"
    # As lintian reads a manual page, at the width of its terminal.
    out=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man --warnings -l $manpage: $out"
    local text
    text=$(MANWIDTH=80 man -l "$manpage" 2>/dev/null)
    grep -q '^NAME' <<<"$text" || fail "man -l $manpage shows no NAME section"
}

CompletionOffersEveryOption() {
    local options
    options=$(help_options)
    expect_some "options in --help" "$options" 5
    same_sets "options offered by $completion" "$options" "$(complete_line '')"
    local offered
    offered=$(complete_line --st)
    [ "$offered" = "--status" ] || fail "'--st' completes to '$offered', not --status"
    offered=$(complete_line --status '')
    [ "$offered" = $'--json\n--prometheus' ] || fail "after --status: '$offered'"
    offered=$(complete_line --json '')
    [ "$offered" = $'--list-sensors\n--status' ] || fail "after --json: '$offered'"
    offered=$(complete_line --list-sensors '')
    [ "$offered" = "--json" ] || fail "after --list-sensors: '$offered'"
    for words in "--status --json" "--list-sensors --json" "--set-power 1" "--set-mode 1 auto" "--help"; do
        # shellcheck disable=SC2086 # the words are meant to be split
        offered=$(complete_line $words '')
        [ -z "$offered" ] || fail "after '$words': '$offered', expected nothing"
    done
}

CompletionWordsAreAccepted() {
    local channels
    channels=$(complete_line --set-mode '')
    expect_some "channels offered after --set-mode" "$channels" 1 || return
    [ "$(complete_line --set-power '')" = "$channels" ] ||
        fail "--set-power offers other channels than --set-mode"
    # The channels are all the program has: consecutive from 1, and the next one is refused.
    [ "$channels" = "$(seq 1 "$(wc -l <<<"$channels")")" ] || fail "channels offered: $channels"
    local next=$(($(wc -l <<<"$channels") + 1))
    [ "$(exit_status --set-mode "$next" auto)" = 2 ] || fail "channel $next is accepted but not offered"

    # The modes are those of the --help synopsis.
    local named
    named=$(grep -oE -- '--set-mode CHANNEL [a-z|]+' <<<"$help" | sed 's/.* //' | tr '|' '\n' | sort)
    expect_some "modes in the --help synopsis" "$named" 2 || return
    local channel mode
    for channel in $channels; do
        same_sets "modes offered for channel $channel" "$named" "$(complete_line --set-mode "$channel" '')"
        for mode in $named; do
            # 3: accepted by the parser, then no program to talk to.
            [ "$(exit_status --set-mode "$channel" "$mode")" = 3 ] ||
                fail "--set-mode $channel $mode is not accepted"
        done
        [ "$(exit_status --set-power "$channel" 50)" = 3 ] || fail "--set-power $channel 50 is not accepted"
    done
    [ "$(complete_line --set-mode 1 m)" = manual ] || fail "'--set-mode 1 m' does not complete to manual"
    for format in --json --prometheus; do
        [ "$(exit_status --status "$format")" = 3 ] || fail "--status $format is not accepted"
    done
}

# The options of --help that take a value, one a line: "--save-profile" for "--save-profile NAME".
help_options_with_values() {
    sed -n '/^Options:/,/^$/p' <<<"$help" | sed -nE 's/^  (-[a-z], )?(--[a-z-]+) [A-Z].*/\2/p' | sort -u
}

ManPageSynopsisGivesValues() {
    local options synopsis option
    options=$(help_options_with_values)
    expect_some "options with a value in --help" "$options" 4 || return
    synopsis=$(MANWIDTH=200 man -l "$manpage" 2>/dev/null | sed -n '/^SYNOPSIS/,/^[A-Z]/p' | sed '1d;$d')
    for option in $options; do
        # Each place the option stands in the synopsis, followed by the word after it.
        local after
        after=$(grep -oE -- "${option}( +[^ ]+)?" <<<"$synopsis" | sed -E "s/^${option} *//")
        grep -q -- "$option" <<<"$synopsis" || {
            fail "$option is not in the SYNOPSIS"
            continue
        }
        while IFS= read -r word; do
            case $word in
            "" | "|" | "]" | "["* | "-"*) fail "$option has no value in the SYNOPSIS: '$option $word'" ;;
            esac
        done <<<"$after"
    done
}

# The completion after `kovarin-controller OPTION WORD`, as the shell would read each offered
# completion back: one word per line.
completed_words() {
    local option=$1 word=$2
    bash -c 'source "$1" && COMP_WORDS=(kovarin-controller "$2" "$3") && COMP_CWORD=2 &&
             _kovarin_controller && for reply in "${COMPREPLY[@]}"; do eval "words=($reply)" &&
             printf "%s|%s\n" "${#words[@]}" "${words[0]}"; done' _ "$completion" "$option" "$word" | sort
}

CompletionQuotesProfileNames() {
    local config
    config=$(mktemp -d)
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$config'" RETURN
    local folder=$config/kovarin-controller/profiles
    mkdir -p "$folder"
    local name
    for name in "Before reset 2026-12-16 20-30" "Before reset 2026-12-17 08-05" "Night" "Full boost"; do
        : >"$folder/$name.ini"
    done
    : >"$folder/not a profile.txt"
    : >"$folder/bad.name.ini" # no name the program takes
    export XDG_CONFIG_HOME=$config
    local option offered
    for option in --profile --delete-profile; do
        offered=$(completed_words "$option" '')
        [ "$offered" = $'1|Before reset 2026-12-16 20-30
1|Before reset 2026-12-17 08-05
1|Full boost
1|Night' ] ||
            fail "after $option: each name is not one word: $offered"
        offered=$(completed_words "$option" 'Bef')
        [ "$offered" = $'1|Before reset 2026-12-16 20-30
1|Before reset 2026-12-17 08-05' ] ||
            fail "'$option Bef' offers: $offered"
        # What the shell passes for a name typed so far with its spaces escaped.
        offered=$(completed_words "$option" 'Before\ reset\ 2026-12-17')
        [ "$offered" = '1|Before reset 2026-12-17 08-05' ] || fail "'$option Before\ reset\ 2026-12-17' offers: $offered"
        offered=$(completed_words "$option" 'Fu')
        [ "$offered" = '1|Full boost' ] || fail "'$option Fu' offers: $offered"
        # After an opening quote the names go back as they are: readline closes the quote.
        offered=$(bash -c 'source "$1" && COMP_WORDS=(kovarin-controller "$2" "'"'"'Full") && COMP_CWORD=2 &&
                           _kovarin_controller && printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$option")
        [ "$offered" = 'Full boost' ] || fail "'$option '\''Full' offers: $offered"
    done
}

case $check in
ManPageDescribesEveryOption | ManPageRendersWithoutWarnings | CompletionOffersEveryOption | CompletionWordsAreAccepted | \
    ManPageSynopsisGivesValues | CompletionQuotesProfileNames)
    "$check"
    ;;
*)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$check: passed"
