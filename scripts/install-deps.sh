#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need (Debian 12). Run as
# a user, it asks sudo for apt-get when a package is missing, and for nothing when none is.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev lld
  juce-modules-source juce-tools fst-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
  libgl1-mesa-dri libglu1-mesa-dev
  libftdi1-dev libusb-1.0-0-dev
  libexpat1-dev  # the XML reader
  python3.11-dev
  libvpx-dev libwebm-dev libyuv-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libsndfile1-dev
  xvfb xauth fonts-liberation2
  ardour  # a host the tests load the VST3 bundle in (its headless Lua session)
  openbox libxtst-dev libx11-xcb-dev libxcb1-dev
  i3-wm  # a tiling window manager for the desktop tests of a workspace switch
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Some tests read and write files under a locale whose decimal point is a comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "de_DE.UTF-8 could not be made: those tests are skipped"
fi
