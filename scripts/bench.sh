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
# Every tavo_benchmark target of the tree, lowest library first.
benchmarks=(decimal_bench json_bench tavo_conn_webservice_bench tavo_store_grid_bench tavo_engine_sync_bench
            tavo_engine_bulk_bench tavo_engine_sales_bench tavo_import_read_bench tavo_app_categories_bench
            tavo_app_combos_bench tavo_app_customers_bench tavo_app_product_bench tavo_app_import_bench)
# Those that take a catalogue size.
sized=" tavo_store_grid_bench tavo_engine_sync_bench tavo_engine_bulk_bench "
# A page benchmark in the window: a private display, bus and folders, as a
# new user's (nothing is read from or left in the real ones).
window_bench() {
  local scratch status
  scratch=$(mktemp -d)
  (
    export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
      XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" NO_AT_BRIDGE=1
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    HARNESS_BIN="$PWD/build/tests/tavo-shell-harness" VARDELLE_BIN="$PWD/build/bin/vardelle" \
      FAKESHOP_BIN="$PWD/build/bin/tavo-fakeshop" xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- \
      node "app/frontend/tests/bench/$1"
  )
  status=$?
  rm -rf "$scratch"
  return $status
}

status=0
run_all() {
  phase "configure" cmake --preset release || return 1
  phase "build" cmake --build --preset release -j "$jobs" --target "${benchmarks[@]}" tavo-fakeshop tavo-shell-harness || return 1
  for bench in "${benchmarks[@]}"; do
    local args=()
    if [[ -n "$size" && "$sized" == *" $bench "* ]]; then args=("$size"); fi
    phase "$bench" "build/bench/$bench" "${args[@]}" || status=1
  done
  phase "window channel" window_bench channel.bench.mjs || status=1
  # The page at a large merchant's scale, in the release window.
  phase "build window" cmake --build --preset release -j "$jobs" --target vardelle || return 1
  phase "page at scale" window_bench scale.bench.mjs || status=1
  return $status
}
run_all || status=1
phase_summary
exit $status
