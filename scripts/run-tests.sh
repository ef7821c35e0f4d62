#!/usr/bin/env bash
# Installs the dependencies, builds everything (both bundles, tests, benchmarks) and runs every test:
# the engine tests, the host test that loads the built bundles, then in one clang tree the engine
# tests once more under the address and undefined-behaviour sanitizers (PELLARO_SKIP_SANITIZE=1
# leaves that pass out) and bounded runs of the algorithm-text, fixture-profile, universe-configuration,
# range-display text, preset-file, bank-file, settings-file, macro-file, GUI-preferences and effect-scene
# fuzzers from their seed corpora (PELLARO_SKIP_FUZZ=1 leaves them out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLARO_BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"   # JOBS caps the parallel compile and test jobs

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=ON
cmake --build "$build" -j"$jobs"

# Every ctest run adds its counts to these, for the closing line.
passed=0
failed=0

run_ctest() {
  local dir="$1"; shift
  local log="$dir/ctest-summary.log"
  local status=0
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" | tee "$log" || status=$?
  else
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" | tee "$log" || status=$?
  fi
  local line total bad
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
  bad="$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")"
  passed=$((passed + ${total:-0} - ${bad:-0}))
  failed=$((failed + ${bad:-0}))
  return "$status"
}

run_ctest "$build"

# One clang tree serves both the sanitizer pass and the fuzzers: everything in it is built with
# AddressSanitizer and UBSan (and libFuzzer's instrumentation).
skip_san="${PELLARO_SKIP_SANITIZE:-0}"
skip_fuzz="${PELLARO_SKIP_FUZZ:-0}"
if [ "$skip_san" != "1" ] || [ "$skip_fuzz" != "1" ]; then
  san="${build}-san"
  tests=ON
  [ "$skip_san" = "1" ] && tests=OFF
  CC=clang CXX=clang++ cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=OFF \
        -DPELLARO_BENCH=OFF -DPELLARO_TESTS="$tests" -DPELLARO_FUZZ=ON
  cmake --build "$san" -j"$jobs"
  if [ "$tests" = ON ]; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$san" -L engine
  fi

  if [ "$skip_fuzz" != "1" ]; then
    # New inputs go to a scratch folder; the seed corpus stays as it is. Crash inputs land in $san.
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    "$san/fuzz_AlgorithmFuzz" -runs=20000 -max_total_time=30 -artifact_prefix="$san/" \
      -dict="$root/tests/fuzz/algorithm.dict" "$scratch" "$root/tests/fuzz/corpus"
    for target in FixtureProfileFuzz:profile-corpus DmxConfigFuzz:config-corpus RangeDisplayTextFuzz:range-text-corpus \
                  PresetFileFuzz:preset-corpus:files.dict BankFileFuzz:bank-corpus:files.dict \
                  SettingsFuzz:settings-corpus:files.dict MacroScriptFuzz:macro-corpus GuiPrefsFuzz:prefs-corpus \
                  EffectSceneFuzz:scene-corpus; do
      IFS=: read -r name corpus dict <<<"$target"
      mkdir -p "$scratch/$name"
      "$san/fuzz_$name" -runs=20000 -max_total_time=30 -artifact_prefix="$san/" ${dict:+"-dict=$root/tests/fuzz/$dict"} \
        "$scratch/$name" "$root/tests/fuzz/$corpus"
    done
  fi
fi

echo "Tests: ${passed} passed, ${failed} failed"
