#!/usr/bin/env bash
# Times what CI does: clones this checkout's commit (HEAD, or the revision given) into a fresh
# folder, runs `.ci/run` there pinned to two cores with ccache off (CI has no cache), and prints the
# wall time and CPU time of each phase and the total.
#
#   scripts/ci-time.sh [--cores LIST] [--keep] [REVISION]
#
#   --cores LIST   processors for taskset (default 0,1)
#   --keep         leave the clone, its build folders and the log (they are removed otherwise)
#
# "cpu/2" is the phase's user+system time over two: what the phase takes on two free cores when it
# keeps both busy. On a shared machine the wall time grows with the load; cpu/2 does not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores=0,1
keep=0
rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) rev="$1"; shift ;;
  esac
done

commit="$(git -C "$root" rev-parse --verify "$rev^{commit}")"
work="$(mktemp -d "${TMPDIR:-/tmp}/pellaro-ci-time.XXXXXX")"
if [ "$keep" = 1 ]; then
  echo "Keeping $work"
else
  trap 'rm -rf "$work"' EXIT
fi

git clone --quiet --no-local "$root" "$work/tree"
git -C "$work/tree" checkout --quiet --detach "$commit"
echo "Timing .ci/run of $(git -C "$work/tree" log -1 --format='%h %s') on processors $cores"

phases="$work/phases"
log="$work/ci.log"
: >"$phases"
status=0
(
  cd "$work/tree"
  # The same environment as CI: no compiler launcher, no cache, no build folder given.
  unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER PELLARO_BUILD_DIR JOBS
  export CI=true CCACHE_DISABLE=1 PELLARO_PHASE_LOG="$phases"
  exec taskset -c "$cores" bash .ci/run </dev/null
) >"$log" 2>&1 || status=$?
end="$(date +%s.%N)"

# The phase log holds, per phase, "name start" and then the two lines of `times`; the children's line
# is cumulative, so each phase's CPU time is the difference to the next phase.
awk -v end="$end" '
  function secs(t,   m) { m = index(t, "m"); return substr(t, 1, m - 1) * 60 + substr(t, m + 1, length(t) - m - 1) }
  function clock(s) { return sprintf("%d:%02d", int(s / 60), int(s) % 60) }
  /^[a-z-]+ [0-9.]+$/ { n++; name[n] = $1; t[n] = $2; line = 0; next }
  { line++; if (line == 2) { u[n] = secs($1); s[n] = secs($2) } }
  END {
    printf "%-16s %8s %8s %8s %8s\n", "phase", "wall", "user", "sys", "cpu/2"
    for (i = 1; i < n; i++) {
      if (name[i] == "end") break
      du = u[i + 1] - u[i]; ds = s[i + 1] - s[i]
      printf "%-16s %8s %8s %8s %8s\n", name[i], clock(t[i + 1] - t[i]), clock(du), clock(ds), clock((du + ds) / 2)
      tu += du; ts += ds
    }
    wall = end - t[1]
    printf "%-16s %8s %8s %8s %8s\n", "total", clock(wall), clock(tu), clock(ts), clock((tu + ts) / 2)
  }' "$phases"

grep -E '^Tests: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true
if [ "$status" -ne 0 ]; then
  echo ".ci/run failed with status $status; the last lines of its output:"
  tail -n 30 "$log"
  [ "$keep" = 1 ] && echo "Whole log: $log"
fi
exit "$status"
