#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the normal build, an
# ASan+UBSan build of the whole suite, and a ThreadSanitizer build of the concurrency tests.
# Every tree runs even when an earlier one failed; the last lines give one result per tree and
# the exit status is non-zero when any tree failed to build or had a failing test.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || {
  echo "test: setup failed; nothing was built" >&2
  exit 1
}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

results=()
failed=0

# run_tree NAME DIR CMAKE_ARGS NINJA_TARGET -- CTEST_ARGS...: configures, builds and tests one tree
# and records one result line. An empty NINJA_TARGET builds everything.
run_tree() {
  local name=$1 dir=$2 cmake_args=$3 target=$4
  shift 5
  echo "== $name"
  # shellcheck disable=SC2086 # cmake_args holds several arguments
  if ! cmake -S . -B "$dir" -G Ninja $cmake_args >/dev/null || ! ninja -C "$dir" -j"$jobs" $target; then
    results+=("$name: FAILED to build")
    failed=1
    return
  fi
  local log="$dir/test-summary.log"
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@") 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local counts
  counts=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    results+=("$name: passed (${counts:-no summary from ctest})")
  else
    results+=("$name: FAILED (${counts:-ctest exited $status})")
    failed=1
  fi
}

# The release tree builds our code with warnings as errors, so they stay at zero.
run_tree "release build" build "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON" "" --

# intercept_tls_get_addr=0 works around a fault of GCC 12's sanitizer runtime with this glibc
# (README, Tests).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:suppressions=$PWD/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_tree "address + undefined sanitizer build" build-asan \
  "-DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address" "" --
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
run_tree "thread sanitizer build (concurrency tests)" build-tsan \
  "-DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=thread" orvane_tsan_tests -- -L tsan
unset TSAN_OPTIONS

echo "== summary"
printf '%s\n' "${results[@]}"
exit "$failed"
