#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, checks the formatting and lint of the changed
# files (scripts/check-style.sh), and runs every test: the C++ unit and
# integration tests (CTest), the page and window tests, and a bounded fuzzing
# run of the JSON reader and the import file readers. Exits non-zero on any
# failure.
#   TAVO_FUZZ_SECONDS (default 60) bounds each fuzz target's run; 0 skips them.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh

jobs=${TAVO_JOBS:-$(nproc)}
fuzz_seconds=${TAVO_FUZZ_SECONDS:-60}
status=0
run_all() {
  phase "install dependencies" bash scripts/install-deps.sh || return 1
  phase "configure" cmake --preset asan -DTAVO_BUILD_SHELL=ON || return 1
  phase "build" cmake --build --preset asan -j "$jobs" || return 1
  phase "formatting and lint" bash scripts/check-style.sh build-asan || status=1
  phase "unit and integration tests" bash scripts/run-ctest.sh build-asan -j "$jobs" || status=1
  phase "page and window tests" bash scripts/test-page.sh build-asan || status=1
  if ((fuzz_seconds > 0)); then
    phase "fuzzing the readers" sh scripts/fuzz.sh "$fuzz_seconds" || status=1
  fi
  return $status
}
run_all || status=1
phase_summary
if [[ -f build-asan/page-failures.txt ]]; then
  echo "---- failed page and window tests ----"
  head -n 150 build-asan/page-failures.txt
fi
# The last line a reader (and CI) sees is the test runner's own summary.
if [[ -f build-asan/ctest-summary.txt ]]; then tail -n 1 build-asan/ctest-summary.txt; fi
exit $status
