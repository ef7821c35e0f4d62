#!/usr/bin/env bash
# Loads the built VST3 bundle in Ardour's headless Lua session (tests/host/ardour-session.lua), as
# a render or batch machine runs Ardour: Ardour installs no X error handler there. Usage:
#   in-ardour.sh <ardour-lua program> <Pellaro.vst3>
# HOME is a folder of its own holding only this bundle in ~/.vst3; Ardour's scanner indexes it
# first, as Ardour does before it lists a new plug-in. Exits 0 when the session ran to its end.
set -euo pipefail
lua="$1"
bundle="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
ln -s "$bundle" "$HOME/.vst3/Pellaro.vst3"

# Ardour's own programs live in the library folder its ardour-lua wrapper names.
libs="$(sed -n 's/^export LD_LIBRARY_PATH=\([^$]*\).*/\1/p' "$lua" | head -n 1)"
scanner="${libs:-/usr/lib/ardour7}/ardour-vst3-scanner"
LD_LIBRARY_PATH="${libs:-/usr/lib/ardour7}" "$scanner" -q "$HOME/.vst3/Pellaro.vst3"

SESSION_DIR="$work/session" "$lua" "$here/ardour-session.lua" >"$work/out.log" 2>&1 || { cat "$work/out.log"; exit 1; }
cat "$work/out.log"
tail -n 5 "$work/out.log" | grep -q "Ardour session with Pellaro closed"
