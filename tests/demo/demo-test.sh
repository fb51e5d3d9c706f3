#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# demo-test.sh DEMO_SCRIPT PROGRAM EMULATOR
#
# The demo keeps to itself: run in a home of its own with XDG_CONFIG_HOME unset, as a new user
# runs `make demo`, the program it starts saves a profile, and the profile lands in the demo's
# folder while the home's ~/.config stays untouched. The window is replaced by a command (the
# demo's "--" form), with the program offscreen against the demo's emulator.
set -euo pipefail

demo_script=$1
program=$2
emulator=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build folder of our own, so that the test never meets a demo the developer runs in build/.
build=$work/build
mkdir -p "$build/ui" "$build/sim" "$work/home"
ln -s "$program" "$build/ui/kovarin-controller"
ln -s "$emulator" "$build/sim/kovarin-sim"

# What the demo runs instead of the window: the program, a saved profile, the list, the end.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
echo "XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-}"
"$KOVARIN_DEMO_PROGRAM" >"$KOVARIN_DEMO_LOG" 2>&1 &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
# Refused until the device has been read, which takes about a second at the line's speed.
for _ in $(seq 240); do
    if "$KOVARIN_DEMO_PROGRAM" --save-profile "Demo check" 2>/dev/null; then
        "$KOVARIN_DEMO_PROGRAM" --list-profiles
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
echo "the demo's program never took --save-profile:" >&2
cat "$KOVARIN_DEMO_LOG" >&2
exit 1
INSIDE

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

output=$(env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
    QT_QPA_PLATFORM=offscreen KOVARIN_DEMO_LOG="$work/program.log" \
    bash "$demo_script" "$build" -- bash "$work/inside.sh") || fail "the demo's command failed: $output"
echo "$output"

grep -qx "XDG_CONFIG_HOME=$build/demo/config" <<<"$output" ||
    fail "the demo's XDG_CONFIG_HOME is not $build/demo/config"
grep -qx "Demo check" <<<"$output" || grep -qx '\* Demo check' <<<"$output" ||
    fail "--list-profiles does not list the saved profile"
[ -f "$build/demo/config/kovarin-controller/profiles/Demo check.ini" ] ||
    fail "the profile is not in the demo's configuration directory"
if [ -e "$work/home/.config" ]; then
    fail "the demo wrote into the home's ~/.config: $(find "$work/home/.config" | tr '\n' ' ')"
fi

exit $((failures > 0))
