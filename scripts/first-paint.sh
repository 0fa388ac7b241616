#!/usr/bin/env bash
# How long the window takes to show its first screen, beside a minimal
# WebKitGTK window showing a static page, both measured in the same run on
# one private Xvfb display (tavo-first-paint: medians of alternating runs).
# The shader cache lives in the run's own folders: the first run of each
# program fills it. Other work on the machine slows both programs, the one
# with more to draw the most: compare the ratio on a quiet machine.
# Usage: scripts/first-paint.sh [BUILD_DIR] [RUNS]   (default: build, the
# release preset; 9 runs of each)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build}")
runs=${2:-9}
if [[ ! -f "$build/CMakeCache.txt" ]]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target vardelle tavo-minimal-window tavo-first-paint >/dev/null

# Private folders and session bus, as a new user's: nothing is read from or
# left in the real ones.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
       XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1

# The point lies in the dark side panel of the profiles screen (440 px wide),
# which the minimal page paints in the same place and colour.
xvfb-run -a -s "-screen 0 1920x1200x24 -br" dbus-run-session -- \
  "$build/bench/tavo-first-paint" --window "$build/bin/vardelle" --floor "$build/bench/tavo-minimal-window" \
  --runs "$runs" --point 300,600 --colour 17191c
