#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, each printing its
# figures beside the floor it is measured against in the same run. The
# machine should be otherwise idle: the figures are wall-clock medians.
#   bash scripts/bench.sh            every benchmark, every size
#   bash scripts/bench.sh 100000     the catalogue benchmarks at that size only
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh

jobs=${TAVO_JOBS:-$(nproc)}
size=${1:-}
benchmarks=(decimal_bench json_bench tavo_conn_webservice_bench tavo_store_grid_bench tavo_engine_sync_bench
            tavo_engine_bulk_bench tavo_import_read_bench tavo_app_import_bench)
# Those that take a catalogue size.
sized=" tavo_store_grid_bench tavo_engine_sync_bench tavo_engine_bulk_bench "
status=0
run_all() {
  phase "configure" cmake --preset release || return 1
  phase "build" cmake --build --preset release -j "$jobs" --target "${benchmarks[@]}" tavo-fakeshop || return 1
  for bench in "${benchmarks[@]}"; do
    local args=()
    if [[ -n "$size" && "$sized" == *" $bench "* ]]; then args=("$size"); fi
    phase "$bench" "build/bench/$bench" "${args[@]}" || status=1
  done
  return $status
}
run_all || status=1
phase_summary
exit $status
