#!/usr/bin/env bash
# Checks that scripts/build-and-install.sh installs for the user who runs it, also when root runs it
# through sudo. Needs root (it creates a throwaway user); scripts/run-tests.sh runs it when it runs as
# root. The user gets a copy of the tree and of the build folder given (PELLARO_BUILD_DIR, default
# build in the tree), so nothing is compiled again: in a mount namespace of its own the copies take
# the places of the originals, and the build finds its commands unchanged.
#
# Checked, once as the user and once as root with SUDO_USER naming the user:
#   - Pellaro.vst3 in the user's ~/.vst3, "Pellaro (inst).so" in its ~/.vst, the public folder in its
#     ~/.config with our fixture profiles;
#   - nothing in the user's home or in its tree owned by anyone else;
#   - root's ~/.vst3, ~/.vst and ~/.config/Harnwick as they were;
#   - the package step alone raised: the user asks sudo for apt-get and for making the de_DE.UTF-8
#     locale and nothing else (stand-ins on PATH record the calls; a stand-in dpkg-query reports one
#     package missing, a stand-in locale lists no de_DE), root runs both itself and never sudo.
# The user, its home, the copies and the stand-ins are removed afterwards, also on failure.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "test-user-install: skipped, it needs root to create a user"
  exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${PELLARO_BUILD_DIR:-$root/build}" && pwd)"
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"

user="pellaro-t$$"
work="$(mktemp -d "${TMPDIR:-/tmp}/pellaro-user-install.XXXXXX")"
cleanup() {
  pkill -KILL -u "$user" 2>/dev/null || true
  userdel "$user" 2>/dev/null || true
  getent group "$user" >/dev/null && groupdel "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
home="$work/home"
useradd --home-dir "$home" --create-home --shell /bin/bash --user-group "$user"

# The user's copies: the tree as git sees it (with changes not yet committed), the build folder whole.
tree="$work/tree"
mkdir -p "$tree"
git -C "$root" ls-files -z --cached --others --exclude-standard \
  | (cd "$root" && xargs -0 cp --parents -a -t "$tree" 2>/dev/null || true)
tree_build="$work/build"
cp -a "$build" "$tree_build"
# A build folder inside the tree needs its mount point in the copy, made the user's like the rest.
case "$build" in "$root"/*) mkdir -p "$tree/${build#"$root"/}" ;; esac
chown -R "$user:$user" "$tree" "$tree_build"

# Stand-ins: sudo, apt-get and localedef record their calls; dpkg-query reports "xauth" missing and
# locale lists every locale but de_DE.
stubs="$work/stubs"
calls="$work/calls"
mkdir -p "$stubs"
touch "$calls"
chmod 666 "$calls"
cat >"$stubs/sudo" <<STUB
#!/bin/sh
echo "sudo \$*" >>"$calls"
STUB
cat >"$stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$* (uid \$(id -u))" >>"$calls"
STUB
cat >"$stubs/localedef" <<STUB
#!/bin/sh
echo "localedef \$* (uid \$(id -u))" >>"$calls"
STUB
cat >"$stubs/locale" <<'STUB'
#!/bin/sh
/usr/bin/locale "$@" | grep -iv '^de_DE'
true
STUB
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for a in "$@"; do [ "$a" = xauth ] && exit 1; done
exec /usr/bin/dpkg-query "$@"
STUB
chmod 755 "$stubs"/*

root_home="$(getent passwd root | cut -d: -f6)"
snapshot_root_home() {
  local d
  for d in .vst3 .vst .config/Harnwick; do
    [ -e "$root_home/$d" ] && find "$root_home/$d" -printf '%p %s %T@ %u\n' | sort
  done
  true
}
before="$(snapshot_root_home)"

failures=0
check() {  # check <description> <command...>
  local what="$1"; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
no_foreign_files() { [ -z "$(find "$1" ! -user "$user" -print -quit)" ]; }

# Runs build-and-install.sh in a mount namespace where the tree and build copies stand where the
# originals are; folders on the way there that the user may not enter are replaced by open ones.
run_install() {  # run_install <as: user|sudo-root>
  unshare --mount --propagation private -- bash -s "$1" <<INNER
set -euo pipefail
open_path() {  # makes every folder on the way to \$1 enterable, inside this namespace only
  local p="" part
  IFS=/ read -ra parts <<<"\${1#/}"
  for part in "\${parts[@]}"; do
    p="\$p/\$part"
    if [ -d "\$p" ] && ! runuser -u "$user" -- test -x "\$p"; then
      mount -t tmpfs -o mode=755 tmpfs "\$p"
      # what lay below stays reachable only along our path
      local rest="\${1#\$p}"
      [ -n "\$rest" ] && mkdir -p "\$p\$rest"
    fi
  done
}
open_path "$root"
mkdir -p "$root" && mount --bind "$tree" "$root"
open_path "$build"
mkdir -p "$build" && mount --bind "$tree_build" "$build"
common=(PATH="$stubs:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" LANG=C.UTF-8
        PELLARO_BUILD_DIR="$build" PELLARO_BUILD_TYPE="$build_type" JOBS=2)
if [ "\$1" = user ]; then
  runuser -u "$user" -- env -i "\${common[@]}" HOME="$home" USER="$user" LOGNAME="$user" \
    bash "$root/scripts/build-and-install.sh"
else
  env -i "\${common[@]}" HOME="$root_home" USER=root LOGNAME=root SUDO_USER="$user" \
    bash "$root/scripts/build-and-install.sh"
fi
INNER
}

for as in user sudo-root; do
  echo "== build-and-install.sh as $as"
  rm -rf "$home/.vst3" "$home/.vst" "$home/.config/Harnwick"
  : >"$calls"
  log="$work/install-$as.log"
  if ! run_install "$as" >"$log" 2>&1; then
    echo "  FAILED: the script failed; its output:"
    tail -n 40 "$log"
    failures=$((failures + 1))
    continue
  fi
  check "Pellaro.vst3 in the user's ~/.vst3" test -f "$home/.vst3/Pellaro.vst3/Contents/x86_64-linux/Pellaro.so"
  check "Pellaro (inst).so in the user's ~/.vst" test -f "$home/.vst/Pellaro (inst).so"
  check "public folder in the user's ~/.config" test -d "$home/.config/Harnwick/Pellaro/DmxLibrary"
  check "our fixture profiles in the user's library" \
    diff -r -x .shipped "$tree/resources/DmxLibrary" "$home/.config/Harnwick/Pellaro/DmxLibrary"
  check "nothing in the user's home owned by another" no_foreign_files "$home"
  check "nothing in the user's tree owned by another" no_foreign_files "$tree"
  check "nothing in the user's build folder owned by another" no_foreign_files "$tree_build"
  check "root's plug-in and public folders unchanged" test "$(snapshot_root_home)" = "$before"
  if [ "$as" = user ]; then
    expected="sudo apt-get update
sudo apt-get install -y --no-install-recommends xauth
sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8"
  else
    expected="apt-get update (uid 0)
apt-get install -y --no-install-recommends xauth (uid 0)
localedef -i de_DE -f UTF-8 de_DE.UTF-8 (uid 0)"
    check "the script says it installs for the user" grep -q "as $user" "$log"
  fi
  check "only the package step raised" test "$(cat "$calls")" = "$expected"
  grep -q "rescan" "$log" || { echo "  FAILED: no word of a rescan"; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
  echo "test-user-install: $failures check(s) failed"
  exit 1
fi
echo "test-user-install: passed"
