#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. Run as
# root it installs them; otherwise it names what is missing and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  zlib1g-dev libminizip-dev libsdl2-dev libx11-dev libgl-dev libopenal-dev libmpg123-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev libzip-dev libccd-dev rapidjson-dev libsimdjson-dev libjpeg62-turbo-dev
  libbullet-dev libsquish-dev libturbojpeg0-dev libimgui-dev
  clang libclang-rt-14-dev lld xvfb xauth xdotool
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run this script as root, or install them with apt-get." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
