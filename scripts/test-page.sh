#!/usr/bin/env bash
# The page's tests, in three kinds:
#   1. page logic with vitest;
#   2. the built page in Debian's Chromium (playwright-core), served on
#      loopback with the window's policy and a stand-in message channel;
#   3. the real window under Xvfb, driven through WebKitWebDriver (size,
#      embedded files and policy, commands, events, a screenshot), and the
#      main road against the demo shop (tavo-fakeshop).
# Usage: scripts/test-page.sh [BUILD_DIR]   (default build-asan; the build
# must be configured with the window, TAVO_BUILD_SHELL=ON)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh

build=$(realpath -m "${1:-build-asan}")
page="$build/app/shell/page"
artifacts="$build/artifacts"

# Private folders and session bus: nothing the window or its web processes
# write outlives the run or touches the user's own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
       XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
# GTK and WebKit keep caches for the life of the process: leak reports at
# exit say nothing about our code (the unit tests keep leak detection).
export ASAN_OPTIONS=${PAGE_ASAN_OPTIONS:-detect_leaks=0}
# WEBKIT_DISABLE_COMPOSITING_MODE and WEBKIT_DISABLE_DMABUF_RENDERER are left
# unset on purpose: with WebKitGTK 2.50 either one makes WebKitWebDriver's
# screenshot hang the page under Xvfb.
unset WEBKIT_DISABLE_COMPOSITING_MODE WEBKIT_DISABLE_DMABUF_RENDERER

console=0
if grep -Eq '^CMAKE_BUILD_TYPE:[A-Z]+=(Debug)?$' "$build/CMakeCache.txt" 2>/dev/null; then console=1; fi

# Every test's report is kept, and the failed ones are copied apart at the
# end: the full run prints a great deal after this script (fuzzing), and a
# failure must still be readable from the tail of its output.
log="$build/page-tests.log"
failures="$build/page-failures.txt"
: >"$log"
rm -f "$failures"
logged() { "$@" 2>&1 | tee -a "$log"; }

status=0
run_all() {
  phase "build window and page" cmake --build "$build" --target vardelle tavo-shell-harness tavo-fakeshop tavo-invoke || return 1
  phase "page logic (vitest)" logged bash -c 'cd app/frontend && timeout 120 npx vitest run' || status=1
  phase "page in chromium" logged env PAGE_DIST="$page/dist" PAGE_MANIFEST="$page/assets-manifest.json" \
    IPC_INIT="$PWD/app/shell/bridge/ipc-init.js" ARTIFACTS="$artifacts" \
    timeout 400 node --test --test-timeout=150000 app/frontend/tests/e2e/ || status=1
  phase "window under xvfb (webkit)" logged env VARDELLE_BIN="$build/bin/vardelle" INVOKE_BIN="$build/bin/tavo-invoke" \
    HARNESS_BIN="$build/tests/tavo-shell-harness" PAGE_DIST="$page/dist" PAGE_MANIFEST="$page/assets-manifest.json" \
    ARTIFACTS="$artifacts" VARDELLE_CONSOLE="$console" \
    timeout 240 xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- \
    node --test --test-timeout=120000 app/frontend/tests/smoke/ || status=1
}
run_all || status=1
phase_summary
# On failure the phase times and the failed tests' reports are copied apart
# (scripts/test.sh prints them last). A failed node test's report runs from
# its "not ok" line to its YAML block's closing "..."; vitest marks a failed
# file or test with FAIL or ×.
if ((status != 0)); then
  {
    phase_summary
    awk '/^[[:space:]]*not ok /{keep=1} keep{print} keep&&/^[[:space:]]*\.\.\.$/{keep=0}
         /^[[:space:]]*(FAIL|×) /{print}' "$log"
  } >"$failures"
  echo "---- failed page and window tests ----"
  cat "$failures"
fi
if [[ -f "$artifacts/window.png" ]]; then echo "window screenshot: $artifacts/window.png"; fi
exit $status
