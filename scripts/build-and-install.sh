#!/usr/bin/env bash
# Installs the dependencies, builds both bundles and installs them for the user who runs it:
#   Pellaro.vst3          -> ~/.vst3
#   Pellaro (inst).so     -> ~/.vst
# and lays out the public folder (shows, presets, macros, fixture profiles) in ~/.config/Harnwick/Pellaro.
# Run it as yourself: it asks for sudo only to install missing packages. Started through sudo, it
# builds and installs for the user who called sudo, never for root.
#   PELLARO_BUILD_DIR    build folder (default: build in the tree)
#   PELLARO_BUILD_TYPE   CMake build type (default: Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLARO_BUILD_DIR:-$root/build}"
source "$root/scripts/as-user.sh"

pellaro_packages_then_user "$root/scripts/build-and-install.sh" "$@"
pellaro_check_build_folder "$build"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PELLARO_BUILD_TYPE:-Release}" -DPELLARO_PLUGINS=ON
cmake --build "$build" --target Pellaro_VST3 PellaroInst_VST -j"${JOBS:-$(nproc)}"
cmake --install "$build" --prefix "$HOME"

public="$HOME/.config/Harnwick/Pellaro"
mkdir -p "$public/Presets" "$public/Shows" "$public/Macros/System" "$public/DmxLibrary" "$public/DmxScripts" \
         "$public/Media Library"
# Our own fixture profiles: new ones added, ours the user left as they were replaced by their new
# versions, ones the user changed kept (scripts/install-library.sh).
bash "$root/scripts/install-library.sh" "$root/resources/DmxLibrary" "$public/DmxLibrary" \
  "$root/resources/DmxLibrary.earlier"

echo "Installed for $(id -un):"
echo "  VST3 plug-in:           $HOME/.vst3/Pellaro.vst3"
echo "  VST2 instrument:        $HOME/.vst/Pellaro (inst).so"
echo "  public folder:          $public"
echo "Let your host rescan its plug-ins to find them. Ardour searches no folder in your home for VST2"
echo "plug-ins: add $HOME/.vst to its Linux VST Path (Preferences > Plugins > VST) first."
