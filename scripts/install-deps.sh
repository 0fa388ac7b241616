#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Vardelle
# need, and only those that are missing (apt-get update runs once, and only
# when something must be installed).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # formatting and lint checks (one LLVM version, so every machine lays out alike)
  clang-format-19 clang-tidy-19
  # libraries
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libssl-dev
  libsodium-dev libzip-dev zlib1g-dev libexpat1-dev libsecret-1-dev
  libcpp-httplib-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  # test workbooks, written by Debian's own python3 (libs/import/tests/data)
  python3-xlsxwriter python3-openpyxl
  # the page and its tests
  chromium webkit2gtk-driver
  # services for the tests: keyring, session bus, virtual display
  gnome-keyring dbus dbus-x11 xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another source that bundles npm: only ask Debian for
# it when the commands are missing.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]} == 0)); then
  echo "install-deps: every package is present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
