#!/usr/bin/env bash
# Installs the dependencies, builds everything (both bundles, tests, benchmarks) and runs every test:
# the engine tests, the host test that loads the built bundles, then the tests that start threads
# once more under ThreadSanitizer, in a gcc tree of their own (PELLARO_SKIP_TSAN=1 leaves that pass
# out), then in one clang tree the engine tests once more under the address and undefined-behaviour
# sanitizers (PELLARO_SKIP_SANITIZE=1 leaves that pass out) and bounded runs of the algorithm-text,
# fixture-profile, universe-configuration, range-display text, preset-file, bank-file, settings-file,
# settings-journal, macro-file, GUI-preferences, XML-reading, audio-file, effect-scene, video-file,
# media-scan and bitmap-picture fuzzers from their seed corpora (PELLARO_SKIP_FUZZ=1 leaves them out).
#
# Run as root (as CI does) it also checks that scripts/build-and-install.sh installs for an ordinary
# user (scripts/test-user-install.sh). Run it as yourself: it asks sudo only to install packages.
#
# The closing line "Tests: N passed, M failed" always prints, also when a step stops the script; the
# script exits non-zero whenever anything failed. A failing test pass does not stop the later passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLARO_BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"   # JOBS caps the parallel compile and test jobs
source "$root/scripts/as-user.sh"
source "$root/scripts/test-display.sh"

# With PELLARO_PHASE_LOG set, each phase appends to that file a line "name start-time" and the
# output of `times` (the script's own and its children's user and system time); scripts/ci-time.sh
# reads it.
current_phase=""
phase() {
  current_phase="$1"
  [ -n "${PELLARO_PHASE_LOG:-}" ] || return 0
  { echo "$1 $(date +%s.%N)"; times; } >>"$PELLARO_PHASE_LOG"
}

# Every test pass adds its counts to these, for the closing line, and the names of what failed to
# failures, repeated just above it (a long run's log may be read from its end only).
passed=0
failed=0
failures=()
scratch=""
closing() {
  local status=$?
  [ -n "$scratch" ] && rm -rf "$scratch"
  # A step that stopped the script before its tests could count is a failure of its own.
  if [ "$status" -ne 0 ]; then
    failures+=("the script stopped in its step '${current_phase}' (exit ${status})")
    [ "$failed" -eq 0 ] && failed=1
  fi
  if [ "${#failures[@]}" -gt 0 ]; then
    echo "What failed:"
    printf '  %s\n' "${failures[@]}"
  fi
  echo "Tests: ${passed} passed, ${failed} failed"
  if [ "$status" -eq 0 ] && [ "$failed" -ne 0 ]; then
    exit 1
  fi
  exit "$status"
}
trap closing EXIT

phase install
pellaro_packages_then_user "$root/scripts/run-tests.sh" "$@"
pellaro_check_build_folder "$build"
pellaro_check_build_folder "${build}-san"
pellaro_check_build_folder "${build}-tsan"

# ccache serves a developer's repeated runs; CI starts with no cache, where it would only cost. CI
# links with lld and keeps line tables only (what a crash's backtrace needs): full debug information
# costs a fifth of every compile and most of every link. It runs no benchmark, so it compiles their
# own code unoptimised (the code they measure is the libraries', compiled as everywhere). A
# developer's build folder keeps its flags.
ccache=ON
lld=OFF
ci_flags=()
if [ -n "${CI:-}" ]; then
  ccache=OFF
  lld=ON
  ci_flags=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            -DPELLARO_BENCH_BUILD_ONLY=ON)
fi

phase main-build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=ON -DPELLARO_CCACHE="$ccache" \
      -DPELLARO_LLD="$lld" ${ci_flags[@]+"${ci_flags[@]}"}
cmake --build "$build" -j"$jobs"

run_ctest() {
  local dir="$1"; shift
  local log="$dir/ctest-summary.log"
  local status=0
  local display_runner
  pellaro_display_runner
  ${display_runner[@]+"${display_runner[@]}"} ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" | tee "$log" \
    || status=$?
  local line total bad
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
  bad="$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")"
  passed=$((passed + ${total:-0} - ${bad:-0}))
  failed=$((failed + ${bad:-0}))
  # ctest lists each failed test under this heading, as "<number> - <name> (<cause>)".
  local name
  while IFS= read -r name; do
    failures+=("$(basename "$dir"): $name")
  done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/{/^[[:space:]]/s/^[[:space:]]*[0-9]* - //p}' "$log")
  # ctest failing without a failed test (no tests found, a crash of ctest itself) still fails the run.
  if [ "$status" -ne 0 ] && [ "${bad:-0}" -eq 0 ]; then
    failed=$((failed + 1))
    failures+=("$(basename "$dir"): ctest ended with exit ${status} without a failed test")
  fi
}

phase tests
# The desktop tests (label "desktop": the editor under a window manager, driven by real X input)
# each start an X server and a window manager of their own; they run among the others
# (PELLARO_SKIP_DESKTOP=1 leaves them out).
if [ "${PELLARO_SKIP_DESKTOP:-0}" != 1 ]; then
  run_ctest "$build"
else
  run_ctest "$build" -LE desktop
fi

# Only root can make the throwaway user that check needs; it reuses the build above.
if [ "$(id -u)" -eq 0 ]; then
  phase user-install
  if PELLARO_BUILD_DIR="$build" bash "$root/scripts/test-user-install.sh"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("the install for an ordinary user (scripts/test-user-install.sh)")
  fi
fi

# ThreadSanitizer with gcc (clang's static runtime clashes with the tests' own operator new): only the
# programs of the tests that start threads and the libraries they link (cmake/PellaroTests.cmake
# lists those tests), at -O1 with line tables; a race or a lock-order inversion fails its test.
if [ "${PELLARO_SKIP_TSAN:-0}" != "1" ]; then
  tsan="${build}-tsan"
  phase tsan-build
  CC=gcc CXX=g++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=OFF \
        -DPELLARO_BENCH=OFF -DPELLARO_TSAN=ON -DPELLARO_CCACHE="$ccache" -DPELLARO_LLD="$lld" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  cmake --build "$tsan" -j"$jobs" --target pellaro_thread_tests
  phase tsan-tests
  TSAN_OPTIONS="second_deadlock_stack=1" run_ctest "$tsan" -L threads
fi

# One clang tree serves both the sanitizer pass and the fuzzers: everything in it is built with
# AddressSanitizer and UBSan (and libFuzzer's instrumentation).
skip_san="${PELLARO_SKIP_SANITIZE:-0}"
skip_fuzz="${PELLARO_SKIP_FUZZ:-0}"
if [ "$skip_san" != "1" ] || [ "$skip_fuzz" != "1" ]; then
  san="${build}-san"
  # Leaks inside system libraries are theirs (tests/fuzz/lsan.supp names them).
  lsan="suppressions=$root/tests/fuzz/lsan.supp"
  tests=ON
  [ "$skip_san" = "1" ] && tests=OFF
  phase sanitizer-build
  # Only what runs here: the engine's test programs and the fuzzers, at -O1 with line tables (what
  # the sanitizers' reports need), not the full debug information.
  targets=()
  [ "$tests" = ON ] && targets+=(pellaro_engine_tests)
  [ "$skip_fuzz" != "1" ] && targets+=(pellaro_fuzzers)
  CC=clang CXX=clang++ cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARO_PLUGINS=OFF \
        -DPELLARO_BENCH=OFF -DPELLARO_TESTS="$tests" -DPELLARO_FUZZ=ON -DPELLARO_CCACHE="$ccache" -DPELLARO_LLD="$lld" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
  cmake --build "$san" -j"$jobs" --target "${targets[@]}"
  if [ "$tests" = ON ]; then
    phase sanitizer-tests
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="$lsan" run_ctest "$san" -L engine
  fi

  if [ "$skip_fuzz" != "1" ]; then
    phase fuzzers
    # New inputs go to a scratch folder; the seed corpus stays as it is. Crash inputs land in $san.
    # The bounded runs go side by side, as many at once as there are jobs (each fuzzer keeps the
    # files it writes in a folder of its own process); each one's output is printed when it ends,
    # and each counts as one test in the closing line.
    scratch="$(mktemp -d)"
    fuzz_names=()
    fuzz_report() {
      local name="$1"
      echo "==== Fuzzer $name"
      cat "$scratch/$name.log"
      if [ "$(cat "$scratch/$name.status" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1))
      else
        echo "Fuzzer $name failed"
        failed=$((failed + 1))
        failures+=("fuzzer $name")
      fi
    }
    fuzz() {
      local name="$1" seeds="$2"; shift 2
      mkdir -p "$scratch/$name"
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
      done
      fuzz_names+=("$name")
      # libFuzzer writes new inputs to the first folder it is given.
      ( status=0
        LSAN_OPTIONS="$lsan" "$san/fuzz_$name" -runs=20000 -max_total_time=30 -timeout=120 \
          -artifact_prefix="$san/" "$@" "$scratch/$name" "$seeds" >"$scratch/$name.log" 2>&1 || status=$?
        echo "$status" >"$scratch/$name.status" ) &
    }
    fuzz AlgorithmFuzz "$root/tests/fuzz/corpus" -dict="$root/tests/fuzz/algorithm.dict"
    for target in FixtureProfileFuzz:profile-corpus RangeDisplayTextFuzz:range-text-corpus MacroScriptFuzz:macro-corpus \
                  SettingsJournalFuzz:settings-journal-corpus; do
      IFS=: read -r name corpus dict <<<"$target"
      fuzz "$name" "$root/tests/fuzz/$corpus" ${dict:+"-dict=$root/tests/fuzz/$dict"}
    done
    # Readers of XML texts: inputs of up to 8 KB nest past the bound of 256 levels (about 1 KB of
    # tags), and each corpus holds a seed at the bound and one past it.
    for target in DmxConfigFuzz:config-corpus PresetFileFuzz:preset-corpus:files.dict BankFileFuzz:bank-corpus:files.dict \
                  SettingsFuzz:settings-corpus:files.dict GuiPrefsFuzz:prefs-corpus EffectSceneFuzz:scene-corpus \
                  MediaScanFuzz:media-scan-corpus:media.dict XmlNestingFuzz:xml-nesting-corpus:files.dict \
                  XmlReadingFuzz:xml-reading-corpus:files.dict; do
      IFS=: read -r name corpus dict <<<"$target"
      fuzz "$name" "$root/tests/fuzz/$corpus" -max_len=8192 ${dict:+"-dict=$root/tests/fuzz/$dict"}
    done
    # Readers of files from outside, at the product's own limits: an allocation beyond what one
    # picture, frame or sample may take (512 MB) is a finding.
    for target in AudioFileFuzz:audio-corpus:audio.dict VideoDecoderFuzz:video-corpus PngPictureFuzz:png-corpus \
                  JpegPictureFuzz:jpeg-corpus GifPictureFuzz:gif-corpus BmpPictureFuzz:bmp-corpus; do
      IFS=: read -r name corpus dict <<<"$target"
      fuzz "$name" "$root/tests/fuzz/$corpus" -malloc_limit_mb=512 ${dict:+"-dict=$root/tests/fuzz/$dict"}
    done
    wait
    for name in "${fuzz_names[@]}"; do
      fuzz_report "$name"
    done
  fi
fi

phase end
