#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh

jobs=${TAVO_JOBS:-$(nproc)}
status=0
run_all() {
  phase "install dependencies" bash scripts/install-deps.sh || return 1
  phase "configure" cmake --preset asan -DTAVO_BUILD_SHELL=ON || return 1
  phase "build" cmake --build --preset asan -j "$jobs" || return 1
  phase "unit and integration tests" bash scripts/run-ctest.sh build-asan -j "$jobs" || return 1
}
run_all || status=1
phase_summary
# The last line a reader (and CI) sees is the test runner's own summary.
if [[ -f build-asan/ctest-summary.txt ]]; then tail -n 1 build-asan/ctest-summary.txt; fi
exit $status
