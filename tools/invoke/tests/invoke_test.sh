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
{"err":"requête illisible : recursion limit exceeded at line 1 column 163"}
{"ok":null}
OUT
)
# Arguments nested 100,000 deep are refused before anything walks them, and
# the driver still answers the next line.
deep_id=$(printf '%*s' 100000 '' | tr ' ' '[')$(printf '%*s' 100000 '' | tr ' ' ']')
actual=$(printf '%s\n' \
  '{"cmd":"Catalog_open","args":{"profileId":"p1"}}' \
  '{"cmd":"list_profiles"}' \
  '{"cmd":"journal_list","args":{}}' \
  '{"cmd":"delete_profile","args":{}}' \
  '{"cmd":"delete_profile","args":{"id":"nobody"}}' \
  '{"cmd":"delete_profile","args":{"id":'"$deep_id"'}}' \
  '{"cmd":"delete_profile","args":{"id":"nobody"}}' | "$invoke")

if [[ "$actual" != "$expected" ]]; then
  echo "unexpected answers:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
test -f "$XDG_DATA_HOME/com.calderwick.vardelle/settings.db"

# One process per data folder: a second driver on a held folder refuses to
# start, with a French reason, and leaves the first one undisturbed.
mkfifo "$scratch/in"
"$invoke" <"$scratch/in" >"$scratch/first.out" &
first=$!
exec 3>"$scratch/in"
echo '{"cmd":"list_profiles"}' >&3
for _ in $(seq 100); do [[ -s "$scratch/first.out" ]] && break; sleep 0.1; done
if second=$(echo '{"cmd":"list_profiles"}' | "$invoke" 2>&1); then
  echo "a second driver started on a held data folder: $second"
  exit 1
fi
if [[ "$second" != *"démarrage impossible : Vardelle est déjà ouvert sur le dossier de données"* ]]; then
  echo "unexpected refusal: $second"
  exit 1
fi
echo '{"cmd":"list_profiles"}' >&3
exec 3>&-
wait "$first"
if [[ "$(cat "$scratch/first.out")" != $'{"ok":[]}\n{"ok":[]}' ]]; then
  echo "the first driver was disturbed: $(cat "$scratch/first.out")"
  exit 1
fi
echo "tavo-invoke: 7 answers as expected"
