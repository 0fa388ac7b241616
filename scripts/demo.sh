#!/usr/bin/env bash
# Starts the demo shop (a PrestaShop stand-in with French sample data) on
# loopback and opens Vardelle beside it. Record a profile with the address and
# webservice key printed below ("Webservice", development shop ticked, since
# the demo shop speaks plain http://). The demo shop stops with the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vardelle tavo-fakeshop

info=$(mktemp)
trap 'kill "$shop" 2>/dev/null || true; rm -f "$info"' EXIT
build/bin/tavo-fakeshop --listen 127.0.0.1:0 --seed demo >"$info" &
shop=$!
for _ in $(seq 50); do [[ -s "$info" ]] && break; sleep 0.1; done
[[ -s "$info" ]] || { echo "the demo shop did not start" >&2; exit 1; }

echo "Boutique de démonstration (adresse, clé Webservice, identifiants Admin API) :"
head -n 1 "$info"
build/bin/vardelle "$@"
