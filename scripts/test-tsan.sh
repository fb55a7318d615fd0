#!/usr/bin/env bash
# Builds the test executables whose code runs on several threads (DSP, engine,
# audio engine on the JACK dummy device, the command-line tool) with
# ThreadSanitizer into build-tsan/ and runs their tests. Any report fails the
# run. Extra arguments go to ctest, e.g. scripts/test-tsan.sh -R SourceLoading
#
# Built with clang: ThreadSanitizer is developed in LLVM, and this way a second
# compiler goes over our code beside the gcc build of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

export BUILD_DIR="${BUILD_DIR:-build-tsan}"
export BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
export BUILD_TARGETS="dsp_tests engine_tests audio_tests cli_tests quorvel-render"
export CONFIGURE_ARGS="-DQUORVEL_SANITIZE=thread -DQUORVEL_BUILD_BENCH=OFF ${CONFIGURE_ARGS:-}"
# Read by the first configure of the build folder only.
export CC=clang CXX=clang++
# The zero-warning rule holds for the default compiler; clang's set differs.
export WERROR="${WERROR:-OFF}"

# The first report ends the process with a failing exit code; the spawned
# command-line tool inherits this too.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 suppressions=$ROOT/tests/sanitizers/tsan.supp ${TSAN_OPTIONS:-}"

# A JACK server of our own name, so a run never shares a server (and its
# clients) with another test run on the same machine. scripts/test.sh starts
# one under this name when none answers.
export JACK_DEFAULT_SERVER="${JACK_DEFAULT_SERVER:-tsan-jack}"

exec scripts/test.sh -L threaded "$@"
