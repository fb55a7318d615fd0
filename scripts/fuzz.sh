#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) and prints, per target,
# the executions per second and the total. Uses the build of
# scripts/test-asan.sh (build-asan/), building the targets if needed; the
# seeds come from the FuzzCorpus tests, the checked-in findings from
# fuzz/regressions/<target>/ (each is replayed first). A crash, a hang (10 s
# for one input) or a check that fails ends the run with a failing exit code
# and leaves the input in build-asan/fuzz-findings/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 presets
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
SECONDS_EACH="${1:-60}"
shift || true

BUILD_DIR="${BUILD_DIR:-build-asan}"
ALL_TARGETS=(load_wav load_aiff load_flac load_ogg load_mp3 presets settings render_set)
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL_TARGETS[@]}")

SUPP="$ROOT/tests/sanitizers"
export ASAN_OPTIONS="abort_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$SUPP/ubsan.supp ${UBSAN_OPTIONS:-}"

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_SANITIZE=address -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_BENCH=OFF
fi
BUILD_ARGS=()
for t in "${TARGETS[@]}"; do BUILD_ARGS+=(--target "fuzz_$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${BUILD_ARGS[@]}" --target resources_tests

# The seeds: written by the tests, so they always match what the readers accept.
"$BUILD_DIR/bin/resources_tests" --gtest_filter='FuzzCorpus.*' >/dev/null

REPORT="$BUILD_DIR/fuzz-report.txt"
printf '%-12s %10s %12s %8s\n' target exec/s executions result | tee "$REPORT"
failed=0
for t in "${TARGETS[@]}"; do
  exe="$BUILD_DIR/bin/fuzz_$t"
  seeds="$BUILD_DIR/fuzz-corpus/$t"
  regressions="fuzz/regressions/$t"
  work="$BUILD_DIR/fuzz-work/$t"
  findings="$BUILD_DIR/fuzz-findings/$t"
  log="$BUILD_DIR/fuzz-$t.log"
  mkdir -p "$work" "$findings"

  # New inputs go to the first folder; the others are only read.
  corpora=("$work" "$seeds")
  result=ok
  : >"$log"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    corpora+=("$regressions")
    "$exe" -timeout=10 "$regressions"/* >>"$log" 2>&1 || result=regression
  fi
  if [ "$result" = ok ]; then
    "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${corpora[@]}" >>"$log" 2>&1 || result=FOUND
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-12s %10s %12s %8s\n' "$t" "${rate:--}" "${runs:--}" "$result" | tee -a "$REPORT"
  if [ "$result" != ok ]; then
    failed=1
    echo "fuzz_$t: see $log; inputs in $findings" >&2
    tail -40 "$log" >&2
  fi
done
exit $failed
