#!/usr/bin/env bash
# The install command (scripts/build-and-install.sh) run again and again into a home of its own, as
# a user upgrades: the fixture profiles of ours that the user left as they were become our new
# versions, profiles the user changed or made stay as the user has them. The script runs from a copy
# of the tree's scripts beside a library of the test's own (so the library can change between
# installs); a stand-in cmake on PATH stands for the build, the package step is skipped. Then the
# same against the tree's own library, over one that an install of the earlier kind (a plain copy,
# no record) laid out with the profile we shipped before ours was mended.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/pellaro-library-upgrade.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
check() {  # check <description> <command...>
  local what="$1"; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
same() { cmp -s "$1" "$2"; }
says() { grep -qF -- "$2" "$1"; }

tree="$work/tree"
home="$work/home"
mkdir -p "$tree/scripts" "$home" "$work/bin" "$work/build"
cp "$root/scripts/build-and-install.sh" "$root/scripts/as-user.sh" "$root/scripts/install-library.sh" "$tree/scripts/"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
exit 0
STUB
chmod 755 "$work/bin/cmake"
library="$home/.config/Harnwick/Pellaro/DmxLibrary"

install_run() {  # install_run <log>: the install command as a user starts it, into the test's home
  env -u SUDO_USER PATH="$work/bin:$PATH" HOME="$home" PELLARO_SKIP_DEPS=1 PELLARO_BUILD_DIR="$work/build" \
    bash "$tree/scripts/build-and-install.sh" >"$1" 2>&1 || { echo "  FAILED: the install failed:"; cat "$1"; exit 1; }
}
# Our library as a release ships it: <path>=<text> pairs below resources/DmxLibrary.
ship() {
  rm -rf "$tree/resources"
  mkdir -p "$tree/resources/DmxLibrary"
  : >"$tree/resources/DmxLibrary.earlier"
  local pair
  for pair in "$@"; do
    mkdir -p "$(dirname "$tree/resources/DmxLibrary/${pair%%=*}")"
    printf '%s\n' "${pair#*=}" >"$tree/resources/DmxLibrary/${pair%%=*}"
  done
}
ours() { echo "$tree/resources/DmxLibrary/$1"; }

echo "== first install"
ship "Generic/Par.dmx=Red V1" "Generic/Bar.dmx=Dimmer V1" "Heads/Spot.dmx=Pan V1" "Generic/Same.dmx=Blue"
install_run "$work/first.log"
for p in Generic/Par.dmx Generic/Bar.dmx Heads/Spot.dmx Generic/Same.dmx; do
  check "$p as we ship it" same "$library/$p" "$(ours "$p")"
done

# The user changes one profile of ours, makes one, and leaves the others as they are.
printf 'Red\nD,0,255,Mine\n' >"$library/Generic/Par.dmx"
printf 'Own\n' >"$library/Generic/Own.dmx"
cp "$library/Generic/Par.dmx" "$work/users-par"

echo "== second install, every profile of ours but one changed, one new"
ship "Generic/Par.dmx=Red V2" "Generic/Bar.dmx=Dimmer V2" "Heads/Spot.dmx=Pan V2" "Generic/Same.dmx=Blue" \
     "Generic/New.dmx=Green V2"
install_run "$work/second.log"
check "the profile the user changed is the user's" same "$library/Generic/Par.dmx" "$work/users-par"
check "our new version of it is beside it" same "$library/Generic/Par (new).dmx" "$(ours Generic/Par.dmx)"
check "the install says so" says "$work/second.log" "kept Generic/Par.dmx: you changed it; our new version is beside it as 'Generic/Par (new).dmx'"
for p in Generic/Bar.dmx Heads/Spot.dmx Generic/Same.dmx Generic/New.dmx; do
  check "$p is our new version" same "$library/$p" "$(ours "$p")"
done
check "the user's own profile is untouched" test "$(cat "$library/Generic/Own.dmx")" = "Own"
check "the install counts what it did" says "$work/second.log" "Fixture profiles: 1 added, 2 updated, 1 kept as you changed them."
check "no file of ours half written" test -z "$(find "$library" -name '*.part*')"

echo "== third install, the same release; the user dropped our new version"
rm "$library/Generic/Par (new).dmx"
install_run "$work/third.log"
check "the user's profile is still the user's" same "$library/Generic/Par.dmx" "$work/users-par"
check "a version already offered is not offered again" test ! -e "$library/Generic/Par (new).dmx"

echo "== fourth install, a newer release; the user edited our earlier new version"
printf 'Red\nmy edit\n' >"$library/Generic/Par (new).dmx"
ship "Generic/Par.dmx=Red V3" "Generic/Bar.dmx=Dimmer V3" "Heads/Spot.dmx=Pan V2" "Generic/Same.dmx=Blue" \
     "Generic/New.dmx=Green V2"
install_run "$work/fourth.log"
check "the user's profile is still the user's" same "$library/Generic/Par.dmx" "$work/users-par"
check "the user's edit of the new version stays" test "$(cat "$library/Generic/Par (new).dmx")" = "$(printf 'Red\nmy edit')"
check "the install names where our version is" says "$work/fourth.log" "our new version is in $(ours Generic/Par.dmx)"
check "untouched profiles follow every release" same "$library/Generic/Bar.dmx" "$(ours Generic/Bar.dmx)"

echo "== the tree's library over one laid out before the install kept a record"
rm -rf "$home/.config" "$tree/resources"
mkdir -p "$library" "$tree/resources"
cp -r "$root/resources/DmxLibrary/." "$library/"
cp -r "$root/resources/DmxLibrary" "$root/resources/DmxLibrary.earlier" "$tree/resources/"
# The RGB Par as we shipped it before: its colour channels marked dimmable beside its dimmer.
printf 'Dimmer\nD,0,255,Dim\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\nStrobe\nN,0,9,Off\nN,10,255,Strobe\n' \
  >"$library/Generic/RGB Par.dmx"
printf 'Pan\nD,0,255\nmy own moving head\n' >"$library/Generic/Moving Head.dmx"
cp "$library/Generic/Moving Head.dmx" "$work/users-head"
install_run "$work/earlier.log"
check "the RGB Par we shipped before is our mended one" same "$library/Generic/RGB Par.dmx" "$root/resources/DmxLibrary/Generic/RGB Par.dmx"
check "the moving head the user changed is the user's" same "$library/Generic/Moving Head.dmx" "$work/users-head"
check "our moving head is beside it" same "$library/Generic/Moving Head (new).dmx" "$root/resources/DmxLibrary/Generic/Moving Head.dmx"
check "every other profile of ours is as we ship it" \
  diff -r -x 'RGB Par.dmx' -x 'Moving Head*' -x '.shipped' "$root/resources/DmxLibrary" "$library"

if [ "$failures" -ne 0 ]; then
  echo "library-upgrade: $failures check(s) failed"
  exit 1
fi
echo "library-upgrade: passed"
