#!/usr/bin/env bash
# Runs CTest in a private session bus with an unlocked keyring, so the keychain
# tests talk to a real Secret Service and nothing touches the user's own.
# Usage: run-ctest.sh BUILD_DIR [ctest arguments...]
set -uo pipefail
build=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
       XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export NO_AT_BRIDGE=1

dbus-run-session -- sh -c '
  printf %s vardelle-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null 2>&1 || echo "run-ctest: no Secret Service on the test bus"
  ctest --test-dir "$0" --output-on-failure "$@"
' "$build" "$@" 2>&1 | tee "$build/ctest-output.txt"
status=${PIPESTATUS[0]}
grep -E 'tests passed|tests failed' "$build/ctest-output.txt" | tail -n 1 > "$build/ctest-summary.txt" || true
exit "$status"
