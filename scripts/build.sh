#!/usr/bin/env bash
# Configures and builds everything (app, command-line tool, tests, benchmarks)
# into build/. Extra arguments go to the CMake configure step.
# BUILD_DIR, BUILD_TYPE and BUILD_TARGETS (space-separated; default: all)
# choose another build, e.g. a sanitizer variant of a few test executables.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
BUILD_TYPE="${BUILD_TYPE:-Release}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@"
TARGET_ARGS=()
for t in ${BUILD_TARGETS:-}; do TARGET_ARGS+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${TARGET_ARGS[@]}"
