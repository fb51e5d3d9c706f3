#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# scripts/check-package.sh [BUILD_DIR]   (default: build, which must be configured)
#
# Builds the Debian package in BUILD_DIR with CPack and checks it as a Debian maintainer would:
# lintian without errors or warnings, the AppStream metainfo and the desktop file through their
# validators, the manual page through groff and man, one version everywhere, the files it must hold,
# `cmake --install` installing the same files, and the SPDX line of every source file. Each check
# prints PASS or FAIL; the last line is "package checks: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
# check NAME COMMAND...: runs the command, its output indented, and counts it.
check() {
    local name=$1
    shift
    local out rc
    out=$("$@" 2>&1)
    rc=$?
    [ -z "$out" ] || sed 's/^/    /' <<<"$out"
    if [ "$rc" -eq 0 ]; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/kovarin-controller_${version}_$(dpkg --print-architecture).deb
root=$work/root

build_package() {
    rm -f "$deb"
    # What the package holds, then CPack; the rest of the tree is not needed for it.
    { cmake --build "$build" --target kovarin-controller kovarin_packaging_files &&
        (cd "$build" && cpack -G DEB); } >"$work/cpack.log" 2>&1 || {
        cat "$work/cpack.log"
        return 1
    }
    [ -f "$deb" ] || {
        echo "$deb was not made"
        return 1
    }
    dpkg-deb -x "$deb" "$root"
}

# Lintian's errors and warnings; running as root it also says that it should not, which is no tag.
run_lintian() {
    local out rc
    out=$(lintian --fail-on error,warning --display-level '>=warning' "$deb" 2>&1)
    rc=$?
    out=$(grep -v 'running with root privileges is not recommended' <<<"$out")
    [ -z "$out" ] || echo "$out"
    [ "$rc" -eq 0 ] && [ -z "$out" ]
}

# A validator passes only without a word of complaint.
silent() {
    local out
    out=$("$@" 2>&1) || {
        echo "$out"
        return 1
    }
    [ -z "$out" ] || {
        echo "$out"
        return 1
    }
}

validate_metainfo() {
    local metainfo=$root/usr/share/metainfo/org.kovarin.Controller.metainfo.xml
    appstreamcli validate --no-net --explain "$metainfo" || return 1
    # Both files together, as a software centre reads the installed tree: the launchable desktop
    # file and the icon must be found.
    appstreamcli validate-tree --no-net "$root"
}

validate_desktop_file() {
    silent desktop-file-validate "$root/usr/share/applications/org.kovarin.Controller.desktop"
}

check_manual_page() {
    local page=$root/usr/share/man/man1/kovarin-controller.1.gz
    gzip -t "$page" || return 1
    silent sh -c 'zcat "$1" | groff -man -ww -z' _ "$page" || return 1
    # As lintian reads it.
    silent sh -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null' _ "$page" ||
        return 1
    zcat "$page" >"$work/kovarin-controller.1"
    bash tests/packaging/docs-test.sh ManPageDescribesEveryOption "$root/usr/bin/kovarin-controller" \
        "$work/kovarin-controller.1" packaging/kovarin-controller.bash-completion
}

# The version of project() is the one the package, the program, the About box's source, the
# metainfo's newest release and the manual page show.
check_versions() {
    local package program metainfo manual share=$root/usr/share
    package=$(dpkg-deb -f "$deb" Version)
    program=$("$root/usr/bin/kovarin-controller" --version)
    metainfo=$(grep -m1 -oP '<release version="\K[^"]+' "$share/metainfo/org.kovarin.Controller.metainfo.xml")
    manual=$(zcat "$share/man/man1/kovarin-controller.1.gz" | grep -m1 '^\.TH' |
        grep -oP 'kovarin\\-controller \K[0-9][^"]*')
    echo "project() $version, package $package, --version '$program'," \
        "metainfo $metainfo, manual page $manual"
    [ "$package" = "$version" ] && [ "$program" = "kovarin-controller $version" ] &&
        [ "$metainfo" = "$version" ] && [ "$manual" = "$version" ]
}

# What the package must hold, and what the control file must say.
check_contents() {
    local ok=0 file
    for file in \
        usr/bin/kovarin-controller \
        usr/share/applications/org.kovarin.Controller.desktop \
        usr/share/metainfo/org.kovarin.Controller.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/kovarin-controller.svg \
        usr/share/man/man1/kovarin-controller.1.gz \
        usr/share/bash-completion/completions/kovarin-controller \
        usr/lib/systemd/user/kovarin-controller.service \
        usr/share/doc/kovarin-controller/copyright \
        usr/share/doc/kovarin-controller/changelog.gz; do
        [ -f "$root/$file" ] || {
            echo "missing: /$file"
            ok=1
        }
    done
    [ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || {
        echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
        ok=1
    }
    zcat "$root/usr/share/doc/kovarin-controller/changelog.gz" | head -n 1 |
        grep -qF "kovarin-controller ($version)" || {
        echo "changelog.gz does not start with $version"
        ok=1
    }
    return $ok
}

# `cmake --install` to a prefix puts the same files in the same places as the package under /usr.
check_install() {
    local prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix/usr" >/dev/null || return 1
    diff <(cd "$root" && find . ! -type d | sort) <(cd "$prefix" && find . ! -type d | sort)
}

check "package is built by CPack" build_package
if [ -f "$deb" ] && [ -d "$root" ]; then
    check "lintian: no errors or warnings" run_lintian
    check "appstreamcli validate --no-net" validate_metainfo
    check "desktop-file-validate" validate_desktop_file
    check "manual page: groff -ww, man --warnings, every option" check_manual_page
    check "one version everywhere" check_versions
    check "package contents" check_contents
    check "cmake --install installs the same files" check_install
fi
check "SPDX line in every source file" scripts/check-spdx.sh

echo "package checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
