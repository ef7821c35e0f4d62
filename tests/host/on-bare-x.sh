#!/usr/bin/env bash
# Runs a command on an X server of its own with no window manager and no other client, as a
# headless render or CI machine has: a fresh Xvfb whose only window-manager atoms are the ones its
# clients make. Exits with the command's status.
#
# The display number is one that no server uses, neither by its lock file nor by its abstract
# socket (clients try that first, and a server in another mount namespace of the machine may hold
# it); a server that cannot start on it (a run beside this one took it) gives way to the next one.
#
# A first argument names a bad display instead:
#   --no-glx      the server refuses OpenGL (started without its GLX extension)
#   --no-server   DISPLAY names a display number no server holds
#   --no-display  as a host started outside any desktop: no display to reach. With DISPLAY unset
#                 JUCE opens :0, which a user's desktop or another program may hold (a test's own
#                 server, ending while the host is connected, would end the host too); so DISPLAY
#                 names a display number no server holds, which is what an unset DISPLAY meets on
#                 a machine without a desktop.
#
# Display numbers: this script's servers take :150 up, the displays no server holds :900 up (the
# desktop tests' servers take :300 to :899, tests/support/desktop/PrivateDesktop.h; the host test's
# dead display :1000 up, tests/host/HeadlessDeadDisplayTest.cpp).
set -euo pipefail
mode=""
case "${1:-}" in
  --no-glx|--no-server|--no-display) mode="$1"; shift ;;
esac
work="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

taken() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] || grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

number=""
server_options=()
[ "$mode" = "--no-glx" ] && server_options=(-extension GLX)
first=150
case "$mode" in
  --no-server) first=900 ;;
  --no-display) first=950 ;;
esac
for candidate in $(seq "$first" $((first + 49))); do
  taken "$candidate" && continue
  if [ "$mode" = "--no-server" ] || [ "$mode" = "--no-display" ]; then
    DISPLAY=":$candidate" "$@"
    exit $?
  fi
  rm -f "$work/ready"
  mkfifo "$work/ready"
  Xvfb ":$candidate" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp ${server_options[@]+"${server_options[@]}"} \
    3>"$work/ready" 2>"$work/server.log" &
  server=$!
  # The number arrives once the server listens; end of file means it did not start.
  if read -r number <"$work/ready"; then
    break
  fi
  wait "$server" 2>/dev/null || true
  server=""
  number=""
done
if [ -z "$number" ]; then
  echo "no X server could be started:" >&2
  cat "$work/server.log" >&2 || true
  exit 1
fi

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
