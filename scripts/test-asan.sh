#!/usr/bin/env bash
# Builds everything the test suite runs (app, command-line tool, test
# executables) with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole suite there. Any report fails the run.
# Extra arguments go to ctest, e.g. scripts/test-asan.sh -R Presets
#
# Built with clang and instrumented for libFuzzer as well, so the fuzz targets
# (scripts/fuzz.sh) come out of the same build and share its objects; the
# coverage hooks cost the tests little.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

export BUILD_DIR="${BUILD_DIR:-build-asan}"
export BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
export CONFIGURE_ARGS="-DQUORVEL_SANITIZE=address -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_BENCH=OFF ${CONFIGURE_ARGS:-}"
# Read by the first configure of the build folder only.
export CC=clang CXX=clang++
# The zero-warning rule holds for the default compiler; clang's set differs.
export WERROR="${WERROR:-OFF}"

SUPP="$ROOT/tests/sanitizers"
# Undefined behaviour stops the process like a memory error does, so no
# report can scroll by in a passing run; the spawned app and tool inherit it.
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 strict_string_checks=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$SUPP/ubsan.supp ${UBSAN_OPTIONS:-}"

export JACK_DEFAULT_SERVER="${JACK_DEFAULT_SERVER:-asan-jack}"

exec scripts/test.sh "$@"
