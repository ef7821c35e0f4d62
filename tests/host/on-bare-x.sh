#!/usr/bin/env bash
# Runs a command on an X server of its own with no window manager and no other client, as a
# headless render or CI machine has: a fresh Xvfb whose only window-manager atoms are the ones its
# clients make. The server picks a free display number itself (-displayfd), so runs side by side
# never meet. Exits with the command's status.
set -euo pipefail
work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
# The number arrives once the server listens; end of file means it never started.
if ! read -r number <"$work/display"; then
  echo "Xvfb did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
