#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test, fuzz, package and run.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libcurl4-openssl-dev libpugixml-dev zlib1g-dev
  libsqlite3-dev libsqlitecpp-dev libsimpleini-dev libicu-dev
  libcpp-httplib-dev libssl-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick openssl clang-format
  help2man gettext dpkg-dev file desktop-file-utils man-db ccache
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
