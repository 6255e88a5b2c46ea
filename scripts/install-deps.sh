#!/usr/bin/env bash
# Installs the build and test dependencies that are missing, on Debian 12. Safe to run again:
# packages already present are left alone and nothing is fetched when all are there.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
    libclang-rt-14-dev
    libfreetype-dev fonts-dejavu-core
    # The X core fonts SDL's own error box draws with under X11 (without them, and without
    # zenity, no box shows).
    xfonts-base
)
if [ "${1:-}" = "--tests" ]; then
    packages+=(libstorm-dev zlib1g-dev sox imagemagick python3)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
