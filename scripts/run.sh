#!/usr/bin/env bash
# Installs what is missing, builds Vardelle and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [[ -x build/bin/vardelle ]]; then
  exec build/bin/vardelle "$@"
fi
echo "The window is not built yet; starting the headless command driver (one JSON request per line)." >&2
exec build/bin/tavo-invoke "$@"
