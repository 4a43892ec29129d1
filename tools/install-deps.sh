#!/usr/bin/env bash
# Installs the Debian 12 packages the engine, the game and the tests need
# (clang and its runtime libraries for the libFuzzer targets of fuzz/; the
# tools that build and check the Debian packages of debian/; SFML for the
# renderer benchmark's vertex-array peer), skipping those already present.
# Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git tar
  libsdl2-dev libsdl2-mixer-dev libfreetype-dev libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth xdotool x11-utils
  libgtest-dev googletest
  fonts-dejavu-core xfonts-base
  python3 python3-pil xdg-utils clang-format
  desktop-file-utils appstream man-db doxygen
  clang libclang-rt-14-dev
  dpkg-dev debhelper lintian file libjpeg-dev libx11-dev libxext-dev
  libsfml-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
