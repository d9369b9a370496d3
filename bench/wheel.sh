#!/usr/bin/env bash
# The real program's interface thread while the mouse wheel scrolls an m1 chart back through five
# years of one-minute bars, with the default indicators and with all sixteen, against
# tarnwell-devserver under an X server of its own. -c CORE runs the program (every thread of it)
# and the sampler check's load alone on that core: keep other work off it, e.g.
#   taskset -c 0-5 bench/wheel.sh -c 7
# WHEEL_BURST (notches a burst, 10), WHEEL_PAUSE_MS (the least pause after a burst, 15),
# WHEEL_LIMIT_S (600), WHEEL_PERF (a folder for a perf record of each scroll) and WHEEL_DUMP (a
# folder for the samples) tune it.
set -euo pipefail
while getopts c: opt; do
    case $opt in
    c) export WHEEL_CORE=$OPTARG ;;
    *) exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target tarnwell tarnwell-devserver tarnwell_wheel --parallel "${JOBS:-4}" >/dev/null
uptime
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' scripts/with-xvfb "$BUILD_DIR/bench/tarnwell_wheel"
