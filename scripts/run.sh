#!/usr/bin/env bash
# Installs what is missing, builds Vardelle and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/bin/vardelle "$@"
