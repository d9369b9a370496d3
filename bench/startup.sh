#!/usr/bin/env bash
# Start-up time of the real program to its first chart with bars, and its peak memory with ten
# windows of different codes, against tarnwell-devserver under an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target tarnwell tarnwell-devserver tarnwell_startup --parallel "${JOBS:-4}" >/dev/null
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' scripts/with-xvfb "$BUILD_DIR/bench/tarnwell_startup"
