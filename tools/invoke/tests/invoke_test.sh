#!/usr/bin/env bash
# Drives tavo-invoke line by line, as a script or another program would, and
# checks its byte-exact answers. Usage: invoke_test.sh PATH_TO_TAVO_INVOKE
set -euo pipefail
invoke=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" TAVO_SECRETS=memory
mkdir -p "$HOME"

expected=$(cat <<'OUT'
{"err":"Command Catalog_open not found"}
{"ok":[]}
{"err":{"kind":"Validation","detail":"aucune boutique ouverte"}}
{"err":"invalid args `id` for command `delete_profile`: command delete_profile missing required key id"}
{"ok":null}
OUT
)
actual=$(printf '%s\n' \
  '{"cmd":"Catalog_open","args":{"profileId":"p1"}}' \
  '{"cmd":"list_profiles"}' \
  '{"cmd":"journal_list","args":{}}' \
  '{"cmd":"delete_profile","args":{}}' \
  '{"cmd":"delete_profile","args":{"id":"nobody"}}' | "$invoke")

if [[ "$actual" != "$expected" ]]; then
  echo "unexpected answers:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
test -f "$XDG_DATA_HOME/com.calderwick.vardelle/settings.db"
echo "tavo-invoke: 5 answers as expected"
