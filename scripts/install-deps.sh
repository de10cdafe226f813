#!/usr/bin/env bash
# Installs every Debian package that the client, its tests and its benchmarks need.
# Idempotent; works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qtbase5-dev qtwebengine5-dev
  libpoco-dev libssl-dev openssl
  libopenh264-dev
  libavcodec-dev libavutil-dev libswscale-dev
  libx11-dev libxfixes-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri xvfb xauth x11-apps imagemagick
  libyuv-dev
  ffmpeg
)

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
