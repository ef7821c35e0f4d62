#!/usr/bin/env bash
# Installs the dependencies, builds everything (both bundles, tests, benchmarks) and runs every test:
# the engine tests, the host test that loads the built bundles, and the engine tests once more under
# the address and undefined-behaviour sanitizers (PELLARO_SKIP_SANITIZE=1 leaves that pass out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLARO_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=ON
cmake --build "$build" -j"$jobs"

run_ctest() {
  local dir="$1"; shift
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  else
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  fi
}

run_ctest "$build"

if [ "${PELLARO_SKIP_SANITIZE:-0}" != "1" ]; then
  asan="${build}-asan"
  cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLARO_PLUGINS=OFF -DPELLARO_BENCH=OFF \
        -DPELLARO_SANITIZE=ON
  cmake --build "$asan" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$asan" -L engine
fi

# A short run of each libFuzzer target of the file readers, when clang is there.
if [ "${PELLARO_SKIP_FUZZ:-0}" != "1" ] && command -v clang++ >/dev/null; then
  fuzz="${build}-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=OFF \
        -DPELLARO_TESTS=OFF -DPELLARO_BENCH=OFF -DPELLARO_SANITIZE=ON -DPELLARO_FUZZ=ON
  cmake --build "$fuzz" --target fuzz_fixture_profile fuzz_dmx_config -j"$jobs"
  for target in fuzz_fixture_profile fuzz_dmx_config; do
    # New inputs go to the build tree's corpus; the seeds in the source tree are only read.
    mkdir -p "$fuzz/corpus/$target"
    "$fuzz/$target" -max_total_time=20 -rss_limit_mb=2048 "$fuzz/corpus/$target" "$root/tests/fixtures/fuzz/${target#fuzz_}"
  done
fi
