#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# unit-test.sh CMAKE BUILD_DIR
#
# The systemd user unit as the package installs it passes `systemd-analyze --user verify` with exit
# status 0 and not a word of warning. The tool checks that ExecStart's program exists, and the
# package's unit runs /usr/bin/kovarin-controller, so the tree is installed with DESTDIR under a
# temporary folder and laid over /usr with an overlay mount, in a mount namespace of this script's
# own: the real /usr is never changed, and the mount ends with the namespace. A copy of the unit
# whose program is missing must fail the same check, so a check that passes everything shows.
#
# Exit 77 (a skip) only where the tool or a private mount namespace cannot be had; the reason is
# printed. As root (CI) both are there.
set -uo pipefail

cmake=$1
build=$2
skip=77

if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: systemd-analyze is not installed (Debian package systemd)"
    exit $skip
fi
# A mount namespace: as root directly, otherwise as root of a user namespace where the kernel allows.
namespace=(unshare --mount --propagation private)
if ! "${namespace[@]}" true 2>/dev/null; then
    namespace=(unshare --map-root-user --mount --propagation private)
    if ! "${namespace[@]}" true 2>/dev/null; then
        echo "SKIP: no private mount namespace can be made here (unshare --mount needs root or user namespaces)"
        exit $skip
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
unit=/usr/lib/systemd/user/kovarin-controller.service

DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
}
[ -f "$dest$unit" ] || {
    echo "FAIL: cmake --install put no $unit"
    exit 1
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# What the unit must say.
for line in 'Type=dbus' 'BusName=org.kovarin.Controller' 'ExecStart=/usr/bin/kovarin-controller --service' \
    'Restart=on-failure' 'WantedBy=default.target'; do
    grep -qxF "$line" "$dest$unit" || fail "the unit has no line '$line'"
done
! grep -qiE '^(User|Group)=|system\.slice|multi-user' "$dest$unit" || fail "the unit asks for system-wide things"

# A missing program, the fault the overlay is there to rule out.
sed 's|^ExecStart=.*|ExecStart=/usr/bin/kovarin-controller-missing --service|' "$dest$unit" >"$work/missing.service"

mkdir -m 700 "$work/runtime"
# Runs systemd-analyze --user verify UNIT with the installed tree over /usr; its output on stdout,
# its exit status as the function's.
verify() {
    "${namespace[@]}" env XDG_RUNTIME_DIR="$work/runtime" sh -c '
        mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr || exit 125
        exec systemd-analyze --user verify "$2" 2>&1' _ "$dest" "$1"
}

out=$(verify "$unit")
rc=$?
if [ "$rc" -eq 125 ]; then
    echo "SKIP: no overlay mount over /usr in the private namespace: $out"
    exit $skip
fi
[ "$rc" -eq 0 ] || fail "systemd-analyze --user verify $unit: exit status $rc"
[ -z "$out" ] || fail "systemd-analyze --user verify $unit printed: $out"

out=$(verify "$work/missing.service")
rc=$?
[ "$rc" -ne 0 ] || fail "a unit whose program is missing passed the check too: $out"
grep -q 'kovarin-controller-missing' <<<"$out" || fail "the missing program was not named: $out"

if [ "$failures" -eq 0 ]; then
    echo "PASS: systemd-analyze --user verify $unit, exit 0, no warning"
fi
[ "$failures" -eq 0 ]
