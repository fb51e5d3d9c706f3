#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the program against the bundled device emulator, on the user's display.
#
#   scripts/demo.sh [BUILD_DIR]     (what `make demo` runs, after building)
#   scripts/demo.sh BUILD_DIR -- COMMAND [ARGUMENT...]
#
# Everything happens in BUILD_DIR/demo: a copy of the program, its own settings file pointing
# port 1 at the emulator, the emulator's terminal link, and a configuration directory of its own
# (XDG_CONFIG_HOME) for the profiles, the autostart entry and Qt's own settings. The user's own
# settings, profiles and autostart entries are neither read nor written.
#
# With a command after "--", the demo runs that command in its environment, with the emulator up,
# instead of the window; KOVARIN_DEMO_PROGRAM names the demo's copy of the program. The tests use
# it to see what the demo writes.
set -euo pipefail

build=${1:-build}
command=()
if [ $# -ge 2 ]; then
    if [ "$2" != "--" ] || [ $# -lt 3 ]; then
        echo "usage: scripts/demo.sh [BUILD_DIR] [-- COMMAND [ARGUMENT...]]" >&2
        exit 2
    fi
    command=("${@:3}")
fi

if [ ${#command[@]} -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "demo: run it from a desktop session, or on a virtual display: xvfb-run make demo" >&2
    exit 1
fi

build=$(cd "$build" && pwd)
sim=$build/sim/kovarin-sim
program=$build/ui/kovarin-controller
for binary in "$sim" "$program"; do
    if [ ! -x "$binary" ]; then
        echo "demo: $binary is missing; build first (make demo does)." >&2
        exit 1
    fi
done

demo=$build/demo
port=$demo/kovarin-port
settings=$demo/kovarin-controller.INI
mkdir -p "$demo"
cp -f "$program" "$demo/kovarin-controller"

# The profiles, the "Start on login" entry and Qt's file-dialog settings all live under the
# configuration directory: the demo's stay in the demo, and the user's own are never seen.
export XDG_CONFIG_HOME=$demo/config
mkdir -p "$XDG_CONFIG_HOME"
export KOVARIN_DEMO_PROGRAM=$demo/kovarin-controller

# The emulator, at the speed of the real line. Its link appears once the terminal is ready. Sensor
# 2, which steers channel 2, heats up from 35 °C to 60 °C and back at 1 °C a second: past channel
# 2's alarm temperature (55 °C) after about 20 s, and below it again about 12 s later.
"$sim" --link "$port" --heat 2:1:60 >"$demo/sim.out" 2>"$demo/sim.err" &
sim_pid=$!
stop_sim() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
trap stop_sim EXIT

for _ in $(seq 100); do
    [ -L "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "demo: the emulator did not start:" >&2
        cat "$demo/sim.err" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -L "$port" ]; then
    echo "demo: the emulator's terminal link $port did not appear." >&2
    exit 1
fi

# [Ports] COM1=<link>: set or added; every other line of the file stays as it is.
touch "$settings"
awk -v line="COM1=$port" '
    function header(text) { return text ~ /^[ \t]*\[/ }
    header($0) {
        if (inPorts && !done) { print line; done = 1 }
        inPorts = tolower($0) ~ /^[ \t]*\[ports\][ \t\r]*$/
        print
        next
    }
    inPorts && tolower($0) ~ /^[ \t]*com1[ \t]*=/ {
        if (!done) { print line; done = 1 }
        next
    }
    { print }
    END {
        if (!done) {
            if (!inPorts) print "[Ports]"
            print line
        }
    }
' "$settings" >"$settings.new"
mv "$settings.new" "$settings"

# One program per session bus: when one already runs here, a second start would only bring that
# one to the front, so the demo gets a private bus of its own.
if [ ${#command[@]} -gt 0 ]; then
    run=("${command[@]}")
    if "$demo/kovarin-controller" --status >/dev/null 2>&1; then
        run=(dbus-run-session -- "${command[@]}")
    fi
    status=0
    "${run[@]}" || status=$?
    exit "$status"
fi
run=("$demo/kovarin-controller")
if "$demo/kovarin-controller" --status >/dev/null 2>&1; then
    echo "demo: a kovarin-controller already runs in this session; the demo runs on a private D-Bus session bus."
    run=(dbus-run-session -- "$demo/kovarin-controller")
else
    echo "demo: try '$demo/kovarin-controller --status' from another terminal while it runs."
fi

echo "demo: the emulated device is on $port; close the window (or use the tray's Close) to end."
echo "demo: sensor 2 heats up: channel 2's over-temperature alarm comes after about 20 s and clears about 12 s later."
echo "demo: 'kill -USR2 $sim_pid' stops the fan on channel 1, and starts it again when sent once more."
status=0
"${run[@]}" || status=$?
exit "$status"
