#!/usr/bin/env bash
# Runs the whole test suite of a built tree as a busy machine would: twice as many test jobs as
# there are processors, in random order, while one busy loop per processor keeps every core
# loaded. Rounds go one after another; each failure is printed with its test's name and the round
# it failed in, and the closing line counts them. A test that depends on a wall-clock deadline or
# on a thread reaching a point within a fixed time fails here sooner or later.
#
#   scripts/stress-tests.sh [--rounds N] [--build DIR] [--jobs J] [--hogs H] [-- CTEST-ARGS...]
#
#   --rounds N   rounds of the whole suite (default 5)
#   --build DIR  the built tree to test (default build; build it first, e.g. scripts/run-tests.sh)
#   --jobs J     test jobs at once (default twice the processors this script may use)
#   --hogs H     busy loops beside the tests (default one per processor)
#   CTEST-ARGS   passed on to ctest, e.g. -L engine or -R 'FxVPX|Projector'
#
# The processors are those the script may run on: `taskset -c 0,1 scripts/stress-tests.sh` stands
# in for a machine with two cores. Exits non-zero when any test failed in any round.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=5
build="$root/build"
cores="$(nproc)"
jobs=$((2 * cores))
hogs="$cores"
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --hogs) hogs="$2"; shift 2 ;;
    --) shift; ctest_args=("$@"); break ;;
    -h|--help) sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "No built tests in $build: build the tree first (cmake --build $build)." >&2
  exit 2
fi

# The busy loops run at the tests' own priority; they and a round under way (a session of its own:
# ctest, its tests and the virtual display) end with the script, however it ends.
hog_pids=()
round_pid=""
scratch="$(mktemp -d)"
stop_hogs() {
  local pid
  if [ -n "$round_pid" ]; then
    kill -TERM -- "-$round_pid" 2>/dev/null || kill -TERM "$round_pid" 2>/dev/null || true
    wait "$round_pid" 2>/dev/null || true
  fi
  for pid in ${hog_pids[@]+"${hog_pids[@]}"}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${hog_pids[@]+"${hog_pids[@]}"}; do
    wait "$pid" 2>/dev/null || true
  done
  hog_pids=()
  rm -rf "$scratch"
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$hogs"); do
  bash -c 'while :; do :; done' &
  hog_pids+=("$!")
done

# GUI tests need a display: one virtual display serves every round, as in scripts/run-tests.sh.
source "$root/scripts/test-display.sh"
pellaro_display_runner
runner=(${display_runner[@]+"${display_runner[@]}"})

echo "Stress: $rounds rounds of $build on $cores processors ($(taskset -pc $$ 2>/dev/null | sed 's/.*: //')), $jobs test jobs, $hogs busy loops"
total_failures=0
tests_per_round=0
for round in $(seq 1 "$rounds"); do
  log="$scratch/round-$round.log"
  start=$(date +%s)
  status=0
  setsid ${runner[@]+"${runner[@]}"} ctest --test-dir "$build" -j"$jobs" --schedule-random --output-on-failure \
    ${ctest_args[@]+"${ctest_args[@]}"} >"$log" 2>&1 &
  round_pid=$!
  wait "$round_pid" || status=$?
  round_pid=""
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
  tests_per_round="$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")"
  # ctest lists each failed test as "<number> - <name> (<why>)" after "The following tests FAILED:".
  mapfile -t failures < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]*[0-9]+ - (.*)$/\1/p')
  if [ "$status" -ne 0 ] && [ "${#failures[@]}" -eq 0 ]; then
    failures=("ctest itself (status $status; see its output below)")
  fi
  echo "Round $round: ${tests_per_round:-0} tests, ${#failures[@]} failed, $(($(date +%s) - start)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for failure in ${failures[@]+"${failures[@]}"}; do
    echo "  FAILED in round $round: $failure"
  done
  if [ "${#failures[@]}" -gt 0 ]; then
    # Each failed test's output as ctest printed it (after its result line), at most 80 lines each.
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = /\*\*\*|Not Run|Exception/; lines = 0 }
         /^ *Start +[0-9]+: |tests passed, [0-9]+ tests failed/ { show = 0 }
         show && lines++ < 80 { print "    " $0 }' "$log"
    cp "$log" "$build/Testing/stress-round-$round.log" 2>/dev/null && echo "    (whole output: $build/Testing/stress-round-$round.log)"
    total_failures=$((total_failures + ${#failures[@]}))
  fi
done
echo "Stress: $rounds rounds of ${tests_per_round:-0} tests, $total_failures failures"
[ "$total_failures" -eq 0 ]
