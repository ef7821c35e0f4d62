# Sourced by the build and test scripts: installs the packages (the one step that needs root, which
# install-deps.sh asks for through sudo itself) and makes sure everything after it runs as the user
# who asked. Started as root through sudo (SUDO_USER names that user), the calling script starts again
# as that user, with that user's home: nothing is built in or installed into root's home, and no
# file in the user's tree or home becomes root's.
#   pellaro_packages_then_user <script> <arguments...>
pellaro_packages_then_user() {
  local script="$1"; shift
  if [ "${PELLARO_SKIP_DEPS:-0}" != 1 ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
  fi
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    local home
    home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
    if [ -z "$home" ]; then
      echo "sudo names the user '$SUDO_USER', who has no home folder here; run the script as that user." >&2
      exit 1
    fi
    echo "Started through sudo: building and installing as $SUDO_USER (home $home), not as root."
    exec runuser -u "$SUDO_USER" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
      HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" PELLARO_SKIP_DEPS=1 bash "$script" "$@"
  fi
}

# A build folder the user cannot write (left by an earlier run as root) stops the script with the fix.
pellaro_check_build_folder() {
  local build="$1"
  if [ -e "$build" ] && { [ ! -w "$build" ] || [ -n "$(find "$build" -maxdepth 2 ! -user "$(id -u)" -print -quit 2>/dev/null)" ]; }; then
    echo "The build folder $build holds files of another user (an earlier run as root?)." >&2
    echo "Remove it (sudo rm -rf '$build') or choose another with PELLARO_BUILD_DIR." >&2
    exit 1
  fi
}
