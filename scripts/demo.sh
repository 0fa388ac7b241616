#!/usr/bin/env bash
# The demo in one command: starts the demo shop (a PrestaShop stand-in with
# French sample data, on loopback, over HTTPS with a certificate it makes at
# start), records two profiles on it, "Boutique démo" over the webservice and
# "Boutique démo (Admin API)", both as a development shop since that
# certificate is self-signed, with their secrets in the keyring, and opens the
# window on the first one's catalogue. The demo shop stops with the window.
#   bash scripts/demo.sh               profiles and caches in a throwaway folder
#   bash scripts/demo.sh DATA_HOME     kept in DATA_HOME (read as XDG_DATA_HOME)
# The secrets go to the desktop keyring when one runs on the session bus;
# otherwise the demo runs on a bus of its own with a keyring of its own,
# unlocked with a random password and gone with the demo.
set -euo pipefail
self=$(realpath "$0")
data_home=""
if [[ -n "${1:-}" ]]; then data_home=$(realpath -m "$1"); fi
cd "$(dirname "$self")/.."

webservice_profile=demo-webservice
admin_api_profile=demo-admin-api

# A Secret Service already running on the session bus, as a desktop session
# starts one, unlocked, at login. One the bus would only start on demand holds
# no open keyring, and no bus is autolaunched to ask.
secret_service_runs() {
  local address=${DBUS_SESSION_BUS_ADDRESS:-}
  if [[ -z "$address" && -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]]; then address="unix:path=$XDG_RUNTIME_DIR/bus"; fi
  [[ -n "$address" && "$address" != disabled:* ]] || return 1
  DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets \
    2>/dev/null | grep -q true
}

if [[ -z "${TAVO_DEMO_OWN_BUS:-}" ]]; then
  bash scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${TAVO_JOBS:-$(nproc)}" --target vardelle tavo-fakeshop tavo-invoke
  if ! secret_service_runs; then
    echo "demo: no keyring runs on the session bus, the demo starts its own"
    TAVO_DEMO_OWN_BUS=1 exec dbus-run-session -- bash "$self" "$@"
  fi
fi

scratch=$(mktemp -d)
keyring=""
shop=""
cleanup() {
  if [[ -n "$shop" ]]; then kill "$shop" 2>/dev/null || true; fi
  if [[ -n "$keyring" ]]; then kill "$keyring" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [[ -n "$data_home" ]]; then
  mkdir -p "$data_home"
  export XDG_DATA_HOME="$data_home"
else
  export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
fi

if [[ -n "${TAVO_DEMO_OWN_BUS:-}" ]]; then
  # Its keyring files and control socket in the throwaway folder, never in
  # the user's own; the password only ever travels through a pipe.
  mkdir -p "$scratch/keyring/data" "$scratch/keyring/run"
  chmod 700 "$scratch/keyring/run"
  password=$(head -c 24 /dev/urandom | base64)
  printf %s "$password" | XDG_DATA_HOME="$scratch/keyring/data" XDG_RUNTIME_DIR="$scratch/keyring/run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  unset password
  gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null ||
    { echo "demo: the keyring did not start" >&2; exit 1; }
fi

# The shop's ready line holds its keys: it is read from a pipe, never written
# to a file or shown.
exec {shop_out}< <(exec build/bin/tavo-fakeshop --listen 127.0.0.1:0 --https --seed demo)
shop=$!
read -r -t 30 -u "$shop_out" ready || { echo "demo: the demo shop did not start" >&2; exit 1; }

# Both profiles through the application's own command, as the profiles screen
# saves them: the secrets reach the keyring and nothing else.
requests='
const shop = JSON.parse(require("fs").readFileSync(0, "utf8"));
const [webservice, adminApi] = process.argv.slice(1);
const common = { url: shop.url, station: "Démo", devInsecureTls: true, httpUser: "", httpPassword: "" };
for (const input of [
  { ...common, id: webservice, kind: "webservice", name: "Boutique démo", clientId: "", secret: shop.webserviceKey },
  { ...common, id: adminApi, kind: "admin_api", name: "Boutique démo (Admin API)", clientId: shop.clientId,
    secret: shop.clientSecret },
]) console.log(JSON.stringify({ cmd: "save_profile", args: { input } }));'
recorded=$(printf '%s\n' "$ready" | node -e "$requests" "$webservice_profile" "$admin_api_profile" | build/bin/tavo-invoke)
unset ready
if [[ $(grep -c '^{"ok":' <<<"$recorded") -ne 2 ]]; then
  echo "demo: the profiles could not be recorded:" >&2
  grep -v '^{"ok":' <<<"$recorded" >&2
  exit 1
fi
echo "demo: shop at $(node -e 'console.log(JSON.parse(process.argv[1]).ok.url)' "$(head -n 1 <<<"$recorded")"), \
profiles « Boutique démo » and « Boutique démo (Admin API) » recorded in $XDG_DATA_HOME"

status=0
build/bin/vardelle --open-profile "$webservice_profile" || status=$?

# A throwaway folder takes its profiles along: their secrets leave the keyring too.
if [[ -z "$data_home" ]]; then
  printf '{"cmd":"delete_profile","args":{"id":"%s"}}\n' "$webservice_profile" "$admin_api_profile" |
    build/bin/tavo-invoke >/dev/null || true
fi
exit $status
