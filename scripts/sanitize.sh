#!/usr/bin/env bash
# Runs the tests under the sanitizers; any finding fails the script.
#   address: the whole unit and tool suite (window tests offscreen included) with AddressSanitizer, its leak
#            checker and UndefinedBehaviorSanitizer, in build-asan.
#   thread:  the Qt-free concurrency tests (test suites named "...Concurrency") with ThreadSanitizer, in
#            build-tsan. Debian's Qt is not built for ThreadSanitizer: its queues and thread pool would look
#            like races, so no window test runs there, and only the targets those tests need are built.
# Usage: scripts/sanitize.sh [address|thread|all]   (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
PARTS="${1:-all}"
ASAN_DIR="${ASAN_DIR:-build-asan}"
TSAN_DIR="${TSAN_DIR:-build-tsan}"
JOBS="${JOBS:-2}"
# The programs the thread part builds; it runs their suites that CONCURRENCY_TESTS selects (logging_tests for
# its LogFileConcurrency suite).
TSAN_TARGETS=(logging_concurrency_tests protocol_concurrency_tests editor_concurrency_tests logging_tests)
CONCURRENCY_TESTS='Concurrency\.'

case "$PARTS" in address | thread | all) ;; *)
  echo "usage: $0 [address|thread|all]" >&2
  exit 2
  ;;
esac

# -O1 keeps most of an optimised build's speed at a fraction of its compile time, and keeps assert() on.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
  -DQEL_WERROR=ON -DQEL_BUILD_BENCH=OFF -DQEL_BUILD_FUZZ=OFF)

report=()

if [ "$PARTS" = address ] || [ "$PARTS" = all ]; then
  start=$(date +%s)
  # The build runs the test programs too (test discovery), so the options hold from configure on.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cmake -S . -B "$ASAN_DIR" "${common[@]}" -DQEL_SANITIZE=address -DQEL_BUILD_APP=ON
  cmake --build "$ASAN_DIR" -j "$JOBS"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$ASAN_DIR" --output-on-failure --no-tests=error -j "$JOBS"
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
  report+=("address (ASan + UBSan, whole suite): $(($(date +%s) - start)) s")
  echo "sanitize: ${report[-1]}"
fi

if [ "$PARTS" = thread ] || [ "$PARTS" = all ]; then
  start=$(date +%s)
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp"
  cmake -S . -B "$TSAN_DIR" "${common[@]}" -DQEL_SANITIZE=thread -DQEL_BUILD_APP=OFF
  cmake --build "$TSAN_DIR" -j "$JOBS" --target "${TSAN_TARGETS[@]}"
  ctest --test-dir "$TSAN_DIR" --output-on-failure --no-tests=error -j "$JOBS" -R "$CONCURRENCY_TESTS"
  unset TSAN_OPTIONS
  report+=("thread (TSan, concurrency tests): $(($(date +%s) - start)) s")
  echo "sanitize: ${report[-1]}"
fi

printf 'sanitize: %s\n' "${report[@]}"
