#!/usr/bin/env bash
# Installs the dependencies, builds both bundles and installs them for the current user:
#   Pellaro.vst3          -> ~/.vst3
#   Pellaro (inst).so     -> ~/.vst
# and lays out the public folder (shows, presets, macros, fixture profiles) in ~/.config/Harnwick/Pellaro.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLARO_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLARO_PLUGINS=ON
cmake --build "$build" --target Pellaro_VST3 PellaroInst_VST -j"$(nproc)"
cmake --install "$build"

public="$HOME/.config/Harnwick/Pellaro"
mkdir -p "$public/Presets" "$public/Shows" "$public/Macros/System" "$public/DmxLibrary" "$public/DmxScripts" \
         "$public/Media Library"
# Our own fixture profiles; profiles the user already has are left as they are.
cp -rn "$root/resources/DmxLibrary/." "$public/DmxLibrary/"
echo "Installed Pellaro.vst3 into ~/.vst3, Pellaro (inst).so into ~/.vst; public folder: $public"
