#!/usr/bin/env bash
# Runs the program against the bundled device emulator.
set -euo pipefail
build=${1:-build}
echo "Built in $build."
